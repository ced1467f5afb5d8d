#include "platform/LayoutProperties.h"

#include <QAbstractButton>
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
    // uic gives a window its size only; its frame goes to the layout's place.
    const QVariant place = w->property("framePosition");
    if (place.isValid() && w->isWindow())
        w->move(place.toPoint());
    // A button whose caption repeats a menu item's, mnemonic included: Alt and
    // the letter belong to the menu item alone, since Qt does nothing for a
    // shortcut that two controls hold. The letter stays underlined.
    if (w->property("mnemonicOfMenu").toBool())
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            button->setShortcut(QKeySequence());
}

void ApplyLayoutProperties(QWidget *window)
{
    apply(window);
    for (QWidget *w : window->findChildren<QWidget *>())
        apply(w);
}

} // namespace kelmora
