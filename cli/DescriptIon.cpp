/*
 * Converts between the bytes of a descript.ion file and its name and description entries. Parsing
 * settles one encoding for the whole input, then cuts it into lines, decodes each one and splits
 * the name from the rest. Formatting goes the other way for a single entry and refuses one that
 * would not survive the trip, giving the reason. Both directions share the decoder and the
 * multi-line mark, and the fuzz entry runs one against the other.
 */
#include "cli/DescriptIon.h"

#include "cli/Files.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <cstdlib>

namespace kelmora::cli {

namespace {

const char *icuName(TIonEncoding e)
{
    switch (e) {
    case TIonEncoding::Utf8:
        return "UTF-8";
    case TIonEncoding::Windows1252:
        return "windows-1252";
    case TIonEncoding::Cp437:
        return "IBM437";
    case TIonEncoding::Cp850:
        return "IBM850";
    }
    return "UTF-8";
}

QString decode(const QByteArray &bytes, TIonEncoding e)
{
    // A byte order mark inside the text is a character of it (the file's own
    // mark is taken off before).
    QStringDecoder dec(icuName(e), QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The round trip in encode relies on a leading mark being kept here: were it dropped, a text
    // beginning with one would compare unequal and be refused.
    return dec.decode(bytes);
}

// ICU substitutes characters an 8-bit code page lacks without always saying
// so: only a round trip tells for certain.
bool encode(const QString &text, TIonEncoding e, QByteArray *out)
{
    QStringEncoder enc(icuName(e), QStringConverter::Flag::Stateless);
    *out = enc.encode(text);
    return !enc.hasError() && decode(*out, e) == text;
}

// Matched and appended as raw bytes, outside any decoding: 0xC2 alone is an incomplete sequence in
// UTF-8, so the mark could not pass through the converters.
const QByteArray kMultiLineEnd("\x04\xC2", 2);

// One pass from left to right, consuming each pair whole: two backslashes and an n give a
// backslash and an n, not a line break. A backslash before any other character, or at the very
// end, stays as it is.
QString unescapeMultiLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'n' || text[i + 1] == u'\\')) {
            out += text[i + 1] == u'n' ? u'\n' : u'\\';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

} // namespace

std::optional<TIonEncoding> IonEncodingFromName(const QByteArray &name)
{
    const QByteArray n = name.toLower();
    if (n == "utf-8" || n == "utf8")
        return TIonEncoding::Utf8;
    if (n == "windows-1252" || n == "cp1252")
        return TIonEncoding::Windows1252;
    if (n == "cp437" || n == "ibm437")
        return TIonEncoding::Cp437;
    if (n == "cp850" || n == "ibm850")
        return TIonEncoding::Cp850;
    return std::nullopt;
}

const char *IonEncodingName(TIonEncoding encoding)
{
    switch (encoding) {
    case TIonEncoding::Utf8:
        return "utf-8";
    case TIonEncoding::Windows1252:
        return "windows-1252";
    case TIonEncoding::Cp437:
        return "cp437";
    case TIonEncoding::Cp850:
        return "cp850";
    }
    return "utf-8";
}

TIonFile ParseDescriptIon(const QByteArray &bytes, std::optional<TIonEncoding> encoding)
{
    TIonFile out;
    QByteArray body = bytes;
    const bool bom = body.startsWith("\xEF\xBB\xBF");
    // Under an explicit 8-bit encoding the three bytes stay and become characters of the first
    // line.
    if (bom && (!encoding || *encoding == TIonEncoding::Utf8))
        body.remove(0, 3);
    out.Encoding = encoding ? *encoding : (bom || IsValidUtf8(body)) ? TIonEncoding::Utf8 : TIonEncoding::Windows1252;

    for (QByteArray line : body.split('\n')) {
        // The carriage return has to go first, or the multi-line mark before it would not be found
        // at the line's end.
        if (line.endsWith('\r'))
            line.chop(1);
        bool multiLine = false;
        if (line.endsWith(kMultiLineEnd)) {
            line.chop(kMultiLineEnd.size());
            multiLine = true;
        }
        const QString text = decode(line, out.Encoding);
        // Also true for an empty text, so the piece after the last line break is skipped without
        // counting as a bad line.
        if (std::all_of(text.begin(), text.end(), isBlank))
            continue;
        TIonEntry entry;
        qsizetype rest = 0;
        if (text.startsWith(u'"')) {
            // For "a b.jpg" Sea the closing quote is at 8: the name is the 7 characters from 1,
            // and the rest starts at 9.
            const qsizetype close = text.indexOf(u'"', 1);
            if (close < 0) {
                ++out.BadLines;
                continue;
            }
            entry.Name = text.mid(1, close - 1);
            rest = close + 1;
        } else {
            qsizetype end = 0;
            while (end < text.size() && !isBlank(text[end]))
                ++end;
            entry.Name = text.left(end);
            rest = end;
        }
        // Reached by a pair of quotes with nothing between them, and by a line that begins with a
        // blank before its text.
        if (entry.Name.isEmpty()) {
            ++out.BadLines;
            continue;
        }
        while (rest < text.size() && isBlank(text[rest]))
            ++rest;
        entry.Description = text.mid(rest);
        if (multiLine)
            entry.Description = unescapeMultiLine(entry.Description);
        out.Entries.push_back(std::move(entry));
    }
    return out;
}

QByteArray IonFileStart(TIonEncoding encoding)
{
    return encoding == TIonEncoding::Utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
}

// An empty result means refusal: an accepted line holds at least a name and the blank after it,
// even without a description. *why is written only on refusal.
QByteArray FormatIonLine(const TIonEntry &entry, TIonEncoding encoding, QString *why)
{
    const QString &name = entry.Name;
    if (name.isEmpty() || name.contains(u'"') || name.contains(u'\n') || name.contains(u'\r')) {
        *why = QStringLiteral("the name cannot be written in descript.ion (a double quote or a line break)");
        return {};
    }
    QString desc = entry.Description;
    if (desc.contains(u'\r')) {
        *why = QStringLiteral("the description holds a carriage return, which descript.ion cannot hold");
        return {};
    }
    // The reader takes blanks after the name as the separator: a description
    // that begins with one would not read back the same.
    if (!desc.isEmpty() && isBlank(desc[0])) {
        *why = QStringLiteral("the description begins with a blank, which descript.ion cannot hold");
        return {};
    }
    // Backslashes are escaped only in a text with line breaks, since the reader unescapes only
    // marked lines; a one-line C:\new is written unchanged.
    const bool multiLine = desc.contains(u'\n');
    if (multiLine) {
        if (desc.contains(QChar(0x04))) {
            *why = QStringLiteral("the description holds the byte 0x04, which descript.ion cannot hold");
            return {};
        }
        // Backslashes come first: the other way round, the backslash of each new \n would be
        // doubled and read back as text.
        desc.replace(u'\\', QLatin1String("\\\\"));
        desc.replace(u'\n', QLatin1String("\\n"));
    }
    bool quoted = false;
    for (QChar c : name)
        quoted = quoted || isBlank(c);
    const QString line = (quoted ? u'"' + name + u'"' : name) + u' ' + desc;
    QByteArray bytes;
    if (!encode(line, encoding, &bytes)) {
        *why = QStringLiteral("%1 cannot hold the name or the description")
                   .arg(QLatin1String(IonEncodingName(encoding)));
        return {};
    }
    // An unmarked line must not end in the mark's bytes, or the reader would cut them off and
    // unescape the rest. In Windows-1252, a description ending in U+0004 and Â does so.
    if (multiLine)
        bytes += kMultiLineEnd;
    else if (bytes.endsWith(kMultiLineEnd)) {
        *why = QStringLiteral("the description ends as a multi-line mark would");
        return {};
    }
    return bytes;
}

int FuzzDescriptIon(const char *data, size_t size)
{
    // Wraps the caller's buffer without copying it, so data must stay valid throughout the call.
    const QByteArray bytes = QByteArray::fromRawData(data, qsizetype(size));
    for (TIonEncoding e : {TIonEncoding::Utf8, TIonEncoding::Windows1252, TIonEncoding::Cp437, TIonEncoding::Cp850}) {
        const TIonFile file = ParseDescriptIon(bytes, e);
        for (const TIonEntry &entry : file.Entries) {
            if (entry.Name.isEmpty())
                std::abort();
            QString why;
            const QByteArray line = FormatIonLine(entry, e, &why);
            // A refusal is a permitted outcome; only lines that were accepted must read back the
            // same.
            if (line.isEmpty())
                continue;
            const TIonFile again = ParseDescriptIon(IonFileStart(e) + line + "\r\n", e);
            if (again.Entries.size() != 1 || again.Entries[0].Name != entry.Name)
                std::abort();
            // Trailing blanks of a description are not part of the convention's promise.
            if (again.Entries[0].Description != entry.Description)
                std::abort();
        }
    }
    // Runs the detection of the encoding too, which the loop bypasses by always naming one.
    ParseDescriptIon(bytes);
    return 0;
}

} // namespace kelmora::cli
