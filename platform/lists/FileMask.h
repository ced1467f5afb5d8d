// The file list's masks: ";"-separated wildcard patterns matched against whole
// names without regard to letter case.
//
// Qt's wildcard classes differ from the rules the program relies on ("*.*"
// takes names without a dot, "[" is an ordinary character, pieces are split on
// ";"), so the matching is our own.
#pragma once

#include <QString>
#include <QStringList>

namespace kelmora {

// Wildcard match of a whole name against one pattern, without regard to case:
// "*" stands for any run of characters, "?" for exactly one. "*.*" (like "*")
// matches every name, also one without a dot, as the file list always has.
bool MatchesMask(const QString &name, const QString &pattern);

// A compiled mask. Pieces are trimmed; empty pieces match nothing, so an
// empty mask lists nothing.
class TFileMask {
public:
    explicit TFileMask(const QString &mask);
    bool Matches(const QString &name) const;

    // The answer for a name in the file system's bytes (UTF-8) where the bytes
    // settle it: 1 it matches, 0 it does not, -1 decode it and ask Matches.
    // A folder reading then decodes only the names it lists.
    int MatchesNative(const char *name, size_t length) const;

private:
    struct Piece {
        enum Kind { All, Suffix, Glob } kind;
        QString text; // Suffix: ".ext" as written; Glob: the case-folded pattern
        QByteArray ascii; // Suffix made only of ASCII: its lower-case bytes
    };
    QList<Piece> m_pieces;
};

} // namespace kelmora
