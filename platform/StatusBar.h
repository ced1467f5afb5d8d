// A status bar that shows panels: each a sunken text cell of a set width,
// placed from the left edge, the bar as high as the layout makes it.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <vector>

namespace kelmora {

class TStatusBar;

class TStatusPanel {
public:
    TStatusPanel(TStatusBar *bar, QLabel *label) : m_bar(bar), m_label(label) { }
    QString Text() const { return m_label->text(); }
    void SetText(const QString &text) { m_label->setText(text); }
    int Width() const { return m_label->width(); }
    void SetWidth(int width);
    QLabel *Label() const { return m_label; }

private:
    TStatusBar *m_bar;
    QLabel *m_label;
};

class TStatusBar : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(int PanelCount READ PanelCount WRITE SetPanelCount)
public:
    static constexpr int kHeight = 16;
    explicit TStatusBar(QWidget *parent = nullptr);
    int PanelCount() const { return int(m_panels.size()); }
    void SetPanelCount(int count);
    TStatusPanel &Panels(int index) { return m_panels.at(size_t(index)); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TStatusPanel;
    // The panels are placed by hand: the bar's own layout keeps a margin above
    // its widgets that a 16-pixel bar has no room for.
    void placePanels();
    std::vector<TStatusPanel> m_panels;
    std::vector<int> m_widths;
};

} // namespace kelmora
