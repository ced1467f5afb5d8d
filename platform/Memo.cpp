#include "platform/Memo.h"

#include "platform/AnsiText.h"

#include <QApplication>
#include <QTextBlock>

namespace kelmora {

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(document(), &QTextDocument::contentsChanged, this, &TMemo::onContentsChanged);
    connect(qApp, &QApplication::focusChanged, this, &TMemo::onFocusChanged);
}

QString TMemo::Text() const
{
    QString t = toPlainText();
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

void TMemo::SetText(const QString &text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (plain == toPlainText())
        return;
    // A text set by the program is taken as it is: refusing it would leave the
    // text shown before, which belongs to something else.
    m_programSet = true;
    setPlainText(plain); // contentsChanged raises Change
    m_programSet = false;
}

void TMemo::onContentsChanged()
{
    if (m_reverting)
        return;
    const QString now = toPlainText();
    if (!m_programSet && m_maxLength > 0 && AnsiLength(Text()) > m_maxLength) {
        // Refuse the edit as a whole: the memo keeps the last text that fits.
        const int pos = qMin(textCursor().position(), int(m_accepted.size()));
        m_reverting = true;
        setPlainText(m_accepted);
        QTextCursor c = textCursor();
        c.setPosition(qMax(0, qMin(pos, int(m_accepted.size()))));
        setTextCursor(c);
        m_reverting = false;
        return;
    }
    if (now == m_accepted)
        return;
    m_accepted = now;
    emit Change();
}

void TMemo::onFocusChanged(QWidget *old, QWidget *now)
{
    if (old != this || !now || now == this)
        return;
    if (now->window() == window())
        emit Exit();
}

} // namespace kelmora
