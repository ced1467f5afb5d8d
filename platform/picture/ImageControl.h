// The picture area: shows a picture, stretched to its own size or drawn at the
// picture's size, centred. It grows and shrinks from its top-left corner.
// An animated picture plays while the area is visible, at its own timing.
#pragma once

#include "platform/picture/Picture.h"

#include <QTimer>
#include <QWidget>

namespace kelmora {

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
    Q_PROPERTY(bool Center READ Center WRITE SetCenter)
public:
    explicit TImage(QWidget *parent = nullptr);
    TPicture &Picture() { return m_picture; }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool on);
    bool Center() const { return m_center; }
    void SetCenter(bool on);
    // Resize from the top-left corner, which stays where it is.
    void SetWidth(int w);
    void SetHeight(int h);
    // The rectangle the picture is painted into (area coordinates): the whole
    // area when stretched; else the picture's own size, centred when the
    // centre flag is on (at the top-left corner when it is off).
    QRect DestRect() const;
    // Stops the animation of the picture shown, which keeps its frame.
    void StopAnimation();
    // True while an animation is playing.
    bool Animating() const { return m_animationTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scheduleFrame();
    void showNextFrame();

    QTimer m_animationTimer;
    TPicture m_picture;
    bool m_stretch = false;
    bool m_center = true;
};

} // namespace kelmora
