#include "platform/picture/ImageControl.h"

#include "platform/Application.h"
#include "platform/picture/Animation.h"

#include <QPainter>

namespace kelmora {

namespace {
TAnimation *animationOf(TGraphic *graphic)
{
    auto *animation = dynamic_cast<TAnimation *>(graphic);
    return animation && animation->IsAnimated() && !animation->Ended() ? animation : nullptr;
}
} // namespace

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    m_animationTimer.setSingleShot(true);
    connect(&m_animationTimer, &QTimer::timeout, this, &TImage::showNextFrame);
}

void TImage::StopAnimation()
{
    m_animationTimer.stop();
    if (TAnimation *animation = animationOf(m_picture.Graphic()))
        animation->Stop();
}

// Starts the wait for the next frame of the picture shown, if it plays and
// the area can be seen.
void TImage::scheduleFrame()
{
    if (m_animationTimer.isActive() || !isVisible() || m_picture.DrawFailureReported())
        return;
    TAnimation *animation = animationOf(m_picture.Graphic());
    if (!animation)
        return;
    try {
        m_animationTimer.start(animation->FrameDelay());
    } catch (const std::exception &) {
        // The picture could not be decoded: its paint reports that.
    }
}

void TImage::showNextFrame()
{
    TAnimation *animation = animationOf(m_picture.Graphic());
    if (!animation || !isVisible() || window()->isMinimized())
        return;
    try {
        if (animation->NextFrame())
            update(); // the paint schedules the frame after it
    } catch (const std::exception &) { }
}

void TImage::hideEvent(QHideEvent *)
{
    m_animationTimer.stop();
}

void TImage::showEvent(QShowEvent *)
{
    update();
}

void TImage::SetStretch(bool on)
{
    m_stretch = on;
    update();
}

void TImage::SetCenter(bool on)
{
    m_center = on;
    update();
}

void TImage::SetWidth(int w)
{
    resize(w, height());
}

void TImage::SetHeight(int h)
{
    resize(width(), h);
}

QRect TImage::DestRect() const
{
    if (m_stretch)
        return rect();
    const int w = m_picture.Width();
    const int h = m_picture.Height();
    if (!m_center)
        return QRect(0, 0, w, h);
    // Delphi-style "div": truncation toward zero, also for a picture larger than the area.
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void TImage::paintEvent(QPaintEvent *)
{
    TGraphic *graphic = m_picture.Graphic();
    if (!graphic)
        return;
    // Nothing may leave a paint event: a picture that cannot be drawn (pixel
    // data found damaged at the first decode) paints nothing, and its error is
    // shown once by the top-level handler after this paint has finished.
    QString failure;
    try {
        QPainter painter(this);
        graphic->Draw(painter, DestRect());
    } catch (const Exception &e) {
        failure = e.Message();
    } catch (const std::bad_alloc &) {
        failure = EOutOfMemory().Message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    if (!failure.isNull() && !m_picture.DrawFailureReported()) {
        m_picture.SetDrawFailureReported();
        PostException(failure);
    }
    if (failure.isNull())
        scheduleFrame();
}

} // namespace kelmora
