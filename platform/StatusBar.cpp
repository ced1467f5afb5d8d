#include "platform/StatusBar.h"

namespace kelmora {

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
}

void TStatusBar::SetPanelCount(int count)
{
    while (int(m_panels.size()) < count) {
        auto *label = new QLabel(this);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(50);
        label->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
        addWidget(label);
        m_panels.emplace_back(label);
    }
}

} // namespace kelmora
