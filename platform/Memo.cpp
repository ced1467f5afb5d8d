#include "platform/Memo.h"

#include "platform/AnsiText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>

namespace kelmora {

namespace {

// The document ends a paragraph at every line feed and carriage return it is
// given, and its plain text turns no-break spaces into spaces. A bare line
// feed is therefore kept as a line separator (shown as a line break) and a
// bare carriage return as a character of the private use area reserved for it.
constexpr QChar kBareLineFeed = QChar::LineSeparator;
constexpr QChar kBareReturn = QChar(0xE00D);

QString toDocument(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            out += QLatin1Char('\n');
            ++i;
        } else if (c == QLatin1Char('\n')) {
            out += kBareLineFeed;
        } else if (c == QLatin1Char('\r')) {
            out += kBareReturn;
        } else {
            out += c;
        }
    }
    return out;
}

QString fromDocument(const QString &raw)
{
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        if (c == QChar::ParagraphSeparator)
            out += QLatin1String("\r\n");
        else if (c == kBareLineFeed)
            out += QLatin1Char('\n');
        else if (c == kBareReturn)
            out += QLatin1Char('\r');
        else
            out += c;
    }
    return out;
}

} // namespace

TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(document(), &QTextDocument::contentsChanged, this, &TMemo::onContentsChanged);
    connect(qApp, &QApplication::focusChanged, this, &TMemo::onFocusChanged);
}

// The window's destruction moves the focus while this memo is already half
// destroyed (QObject disconnects only after QWidget's destructor has run), so
// the focus watch ends here.
TMemo::~TMemo()
{
    disconnect(qApp, &QApplication::focusChanged, this, &TMemo::onFocusChanged);
}

QString TMemo::Text() const
{
    return fromDocument(document()->toRawText());
}

void TMemo::SetText(const QString &text)
{
    if (text == Text())
        return;
    // A text set by the program is taken as it is: refusing it would leave the
    // text shown before, which belongs to something else.
    m_programSet = true;
    setPlainText(toDocument(text)); // contentsChanged raises Change
    m_programSet = false;
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would insert a line separator, which stands for a bare line
    // feed here; every typed line break is the same pair.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
            event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::onContentsChanged()
{
    if (m_reverting)
        return;
    const QString now = Text();
    if (!m_programSet && m_maxLength > 0) {
        // An edit that makes the stored form longer than a record holds is
        // refused as a whole; one that leaves it no longer than before is
        // taken, so a text shown can always be shortened.
        const int length = AnsiLength(now);
        if (length > m_maxLength && length > AnsiLength(m_accepted)) {
            const qsizetype pos = textCursor().position();
            m_reverting = true;
            setPlainText(toDocument(m_accepted));
            QTextCursor c = textCursor();
            c.setPosition(int(qBound(qsizetype(0), pos, qsizetype(document()->characterCount() - 1))));
            setTextCursor(c);
            m_reverting = false;
            return;
        }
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
