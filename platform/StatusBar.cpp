/*
 * Lays the panels out by hand, edge to edge from the left. Widths live in a vector parallel to the
 * panels, and a change of width, count or bar size ends in placePanels, which applies them.
 */
#include "platform/StatusBar.h"

namespace kelmora {

namespace {
constexpr int kDesignPanelWidth = 50;
} // namespace

void TStatusPanel::SetWidth(int width)
{
    // Matched by label, so a copied panel handle still finds its width entry.
    for (size_t i = 0; i < m_bar->m_panels.size(); ++i)
        if (m_bar->m_panels[i].m_label == m_label)
            m_bar->m_widths[i] = width;
    m_bar->placePanels();
}

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setFixedHeight(kHeight);
}

void TStatusBar::SetPanelCount(int count)
{
    while (int(m_panels.size()) < count) {
        auto *label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
        // A child added to a bar already on screen stays hidden until shown.
        label->show();
        m_panels.emplace_back(this, label);
        m_widths.push_back(kDesignPanelWidth);
    }
    placePanels();
}

void TStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    placePanels();
}

void TStatusBar::placePanels()
{
    int x = 0;
    for (size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i].Label()->setGeometry(x, 0, m_widths[i], height());
        x += m_widths[i];
    }
}

} // namespace kelmora
