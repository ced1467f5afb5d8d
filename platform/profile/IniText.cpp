#include "platform/profile/IniText.h"

#include "platform/AnsiText.h"

#include <QStringDecoder>

namespace kelmora {

namespace {

// The blanks that the profile routines trim around names and values.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

QByteArrayView trimmed(QByteArrayView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// A section or key name asked for, trimmed like the names in the file.
struct Name {
    explicit Name(const QString &name) : text(FromAnsi(trimmed(ToAnsi(name)).toByteArray())), bytes(ToAnsi(text)) { }
    QString text;
    QByteArray bytes;
};

bool isAscii(QByteArrayView s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool sameName(QByteArrayView stored, const Name &wanted)
{
    if (isAscii(stored) && isAscii(wanted.bytes))
        return stored.compare(wanted.bytes, Qt::CaseInsensitive) == 0;
    return FromAnsi(stored.toByteArray()).compare(wanted.text, Qt::CaseInsensitive) == 0;
}

// Blank lines and comments do not count as a section's entries.
enum class LineKind { Blank, Other, Section, Key };

struct Line {
    qsizetype begin = 0; // first byte
    qsizetype end = 0; // end of the content, before the line break
    qsizetype next = 0; // first byte of the next line
    LineKind kind = LineKind::Other;
    QByteArrayView name; // section or key name, trimmed
    qsizetype valueAt = 0; // Key: first byte after "=" and the blanks that follow it
};

Line classify(QByteArrayView text, qsizetype begin, qsizetype end, qsizetype next)
{
    Line line{begin, end, next, LineKind::Blank, {}, 0};
    const QByteArrayView content = text.sliced(begin, end - begin);
    const QByteArrayView t = trimmed(content);
    if (t.isEmpty() || t[0] == ';')
        return line;
    line.kind = LineKind::Other;
    if (t[0] == '[') {
        const qsizetype close = t.lastIndexOf(']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = trimmed(t.sliced(1, close - 1));
            return line;
        }
    }
    const qsizetype eq = content.indexOf('=');
    if (eq < 0)
        return line;
    line.kind = LineKind::Key;
    line.name = trimmed(content.first(eq));
    qsizetype v = begin + eq + 1;
    while (v < end && isBlank(text[v]))
        ++v;
    line.valueAt = v;
    return line;
}

// Hands the lines to visit one at a time until it returns false; a file of
// millions of lines costs no memory of its own.
template <typename Visit> void forEachLine(QByteArrayView text, Visit visit)
{
    qsizetype begin = 0;
    // A UTF-8 byte order mark that an editor left before the first line.
    if (text.startsWith("\xEF\xBB\xBF"))
        begin = 3;
    const qsizetype n = text.size();
    qsizetype i = begin;
    while (i < n) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            qsizetype next = i + 1;
            if (c == '\r' && next < n && text[next] == '\n')
                ++next;
            if (!visit(classify(text, begin, i, next)))
                return;
            begin = i = next;
        } else {
            ++i;
        }
    }
    if (begin < n)
        visit(classify(text, begin, n, n));
}

// Where section and key are in the file: the first matching section, its
// first matching key, else the last entry of that section.
struct Found {
    std::optional<Line> section;
    std::optional<Line> key;
    std::optional<Line> lastEntry;
};

Found find(QByteArrayView text, const Name &section, const Name &key)
{
    Found f;
    forEachLine(text, [&](const Line &l) {
        if (!f.section) {
            if (l.kind == LineKind::Section && sameName(l.name, section))
                f.section = f.lastEntry = l;
            return true;
        }
        if (l.kind == LineKind::Section)
            return false;
        if (l.kind == LineKind::Key && sameName(l.name, key)) {
            f.key = l;
            return false;
        }
        if (l.kind != LineKind::Blank)
            f.lastEntry = l;
        return true;
    });
    return f;
}

QByteArray lineBreakOf(QByteArrayView text)
{
    const qsizetype i = text.indexOf('\n');
    const qsizetype r = text.indexOf('\r');
    if (r >= 0 && (i < 0 || r < i))
        return (r + 1 < text.size() && text[r + 1] == '\n') ? QByteArray("\r\n") : QByteArray("\r");
    // A new file gets the line break of the platform's text files.
    return QByteArray("\n");
}

// Cuts stored text to at most max bytes, never inside a character: text that
// is read as UTF-8 is cut before a lead byte, any other is one byte a character.
QByteArrayView cutValue(QByteArrayView v, qsizetype max)
{
    if (v.size() <= max)
        return v;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(v);
    if (utf8.hasError())
        return v.first(max);
    qsizetype n = max;
    while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80)
        --n;
    return v.first(n);
}

bool isQuote(char c)
{
    return c == '"' || c == '\'';
}

} // namespace

std::optional<QString> IniReadValue(QByteArrayView text, const QString &section, const QString &key)
{
    const Found f = find(text, Name(section), Name(key));
    if (!f.key)
        return std::nullopt;
    const Line &l = *f.key;
    QByteArrayView v = trimmed(text.sliced(l.valueAt, l.end - l.valueAt));
    if (v.size() >= 2 && isQuote(v[0]) && v.back() == v[0])
        v = v.sliced(1, v.size() - 2);
    return FromAnsi(cutValue(v, kIniMaxValueBytes).toByteArray());
}

bool IniCanStore(const QString &section, const QString &key, const QString &value)
{
    const auto breaksLine = [](const QString &s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0));
    };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value))
        return false;
    const QString k = Name(key).text;
    return !k.isEmpty() && !k.contains(QLatin1Char('=')) && !k.startsWith(QLatin1Char(';'))
        && !k.startsWith(QLatin1Char('['));
}

QByteArray IniWriteValue(QByteArrayView text, const QString &section, const QString &key, const QString &value)
{
    const Name sec(section);
    const Name k(key);
    QByteArray v = ToAnsi(value);
    const bool needsQuotes = !v.isEmpty()
        && (isBlank(v.front()) || isBlank(v.back()) || (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front()));
    if (needsQuotes)
        v = '"' + v + '"';

    const Found f = find(text, sec, k);
    const QByteArray eol = lineBreakOf(text);
    QByteArray out;
    out.reserve(text.size() + v.size() + k.bytes.size() + sec.bytes.size() + 8);

    if (f.key) {
        const Line &l = *f.key;
        out.append(text.first(l.valueAt));
        out.append(v);
        out.append(text.sliced(l.end));
        return out;
    }
    const QByteArray entry = k.bytes + '=' + v + eol;
    if (f.section) {
        const Line &l = *f.lastEntry;
        out.append(text.first(l.next));
        if (l.next == l.end) // the file's last line has no line break
            out.append(eol);
        out.append(entry);
        out.append(text.sliced(l.next));
        return out;
    }
    out.append(text);
    if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r'))
        out.append(eol);
    out.append('[' + sec.bytes + ']' + eol);
    out.append(entry);
    return out;
}

} // namespace kelmora
