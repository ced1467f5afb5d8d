// A standard profile (INI) file with the operating system's semantics:
// sections and keys found without regard to case, the first match wins, values
// trimmed, reads capped at 2047 characters, a write creates what is missing and
// keeps every other line, a refused write fails with "Unable to write to %s".
// Nothing is cached: every call goes to the file.
#pragma once

#include <QString>

namespace kelmora {

class TIniFile {
public:
    explicit TIniFile(QString path) : m_path(std::move(path)) { }
    const QString &FileName() const { return m_path; }
    // Never fails: a missing file, section or key gives the default.
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // Throws EIniFileException "Unable to write to <path>".
    void WriteString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
};

} // namespace kelmora
