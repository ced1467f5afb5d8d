// A status bar that shows panels: each a sunken text cell of a set width.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <vector>

namespace kelmora {

class TStatusPanel {
public:
    explicit TStatusPanel(QLabel *label) : m_label(label) { }
    QString Text() const { return m_label->text(); }
    void SetText(const QString &text) { m_label->setText(text); }
    int Width() const { return m_label->width(); }
    void SetWidth(int width) { m_label->setFixedWidth(width); }
    QLabel *Label() const { return m_label; }

private:
    QLabel *m_label;
};

class TStatusBar : public QStatusBar {
    Q_OBJECT
    Q_PROPERTY(int PanelCount READ PanelCount WRITE SetPanelCount)
public:
    explicit TStatusBar(QWidget *parent = nullptr);
    int PanelCount() const { return int(m_panels.size()); }
    void SetPanelCount(int count);
    TStatusPanel &Panels(int index) { return m_panels.at(size_t(index)); }

private:
    std::vector<TStatusPanel> m_panels;
};

} // namespace kelmora
