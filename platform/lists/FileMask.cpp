#include "platform/lists/FileMask.h"

namespace kelmora {

namespace {

bool matchAll(const QString &pattern)
{
    return pattern == QLatin1String("*") || pattern == QLatin1String("*.*");
}

// Width of the character at i in code units (a surrogate pair counts as one).
int charWidth(const QString &s, qsizetype i)
{
    return (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
}

// Glob over two case-folded texts; on a mismatch after a "*" the star takes one
// more character and the rest is tried again (linear in practice).
bool globFolded(const QString &name, const QString &pattern)
{
    qsizetype n = 0, p = 0;
    qsizetype starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size() && pattern.at(p) == QLatin1Char('?')) {
            n += charWidth(name, n);
            ++p;
            continue;
        }
        if (p < pattern.size() && pattern.at(p) == name.at(n)) {
            ++n;
            ++p;
            continue;
        }
        if (starP < 0)
            return false;
        starN += charWidth(name, starN);
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool hasWildcard(QStringView s)
{
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

} // namespace

bool MatchesMask(const QString &name, const QString &pattern)
{
    if (matchAll(pattern))
        return true;
    return globFolded(name.toCaseFolded(), pattern.toCaseFolded());
}

TFileMask::TFileMask(const QString &mask)
{
    for (const QString &raw : mask.split(QLatin1Char(';'))) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        if (matchAll(piece)) {
            m_pieces = {Piece{Piece::All, QString(), QByteArray()}};
            return; // nothing can add to a piece that takes every name
        }
        // "*.ext", the picture mask's form, is a suffix test.
        if (piece.startsWith(QLatin1Char('*')) && !hasWildcard(QStringView(piece).mid(1))) {
            const QString suffix = piece.mid(1);
            bool ascii = true;
            for (QChar c : suffix)
                ascii = ascii && c.unicode() < 0x80;
            m_pieces.append(Piece{Piece::Suffix, suffix, ascii ? suffix.toLower().toLatin1() : QByteArray()});
        } else {
            m_pieces.append(Piece{Piece::Glob, piece.toCaseFolded(), QByteArray()});
        }
    }
}

bool TFileMask::Matches(const QString &name) const
{
    QString folded;
    for (const Piece &piece : m_pieces) {
        switch (piece.kind) {
        case Piece::All:
            return true;
        case Piece::Suffix:
            if (name.endsWith(piece.text, Qt::CaseInsensitive))
                return true;
            break;
        case Piece::Glob:
            if (folded.isNull())
                folded = name.toCaseFolded();
            if (globFolded(folded, piece.text))
                return true;
            break;
        }
    }
    return false;
}

int TFileMask::MatchesNative(const char *name, size_t length) const
{
    bool undecided = false;
    for (const Piece &piece : m_pieces) {
        if (piece.kind == Piece::All)
            return 1;
        if (piece.kind != Piece::Suffix || piece.ascii.isEmpty()) {
            undecided = true;
            continue;
        }
        // When the name's last bytes are ASCII they are its last characters,
        // and folding them is ASCII lower-casing: the bytes decide.
        const size_t n = size_t(piece.ascii.size());
        if (length < n)
            continue;
        const char *tail = name + (length - n);
        bool ascii = true, equal = true;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(tail[i]);
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            const char lower = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : char(c);
            equal = equal && lower == piece.ascii.at(qsizetype(i));
        }
        if (!ascii)
            undecided = true;
        else if (equal)
            return 1;
    }
    return undecided ? -1 : 0;
}

} // namespace kelmora
