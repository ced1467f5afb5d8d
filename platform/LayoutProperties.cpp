#include "platform/LayoutProperties.h"

#include <QColor>
#include <QVariant>
#include <QWidget>

namespace kelmora {

static void apply(QWidget *w)
{
    const QVariant px = w->property("fontPixels");
    if (px.isValid()) {
        QFont f = w->font();
        f.setPixelSize(px.toInt());
        w->setFont(f);
    }
    const QVariant colour = w->property("textColor");
    if (colour.isValid()) {
        const QColor c = colour.value<QColor>();
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, c);
        p.setColor(QPalette::ButtonText, c);
        p.setColor(QPalette::Text, c);
        w->setPalette(p);
    }
}

void ApplyLayoutProperties(QWidget *window)
{
    apply(window);
    for (QWidget *w : window->findChildren<QWidget *>())
        apply(w);
}

} // namespace kelmora
