// The program's version strings: the four numbers of the fixed file version
// and nine string values, read once at start-up from the program's own file.
#pragma once

#include <QString>

namespace kelmora {

struct TVersionStrings {
    QString MajorVersion;
    QString MinorVersion;
    QString ReleaseNumber;
    QString BuildNumber;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString ProductDescription;
    QString ProductVersion;
    QString CompanyName;
    QString ProductName;
    QString Comments;
};

// Fills the thirteen texts from the version information of the file at path
// (the running program's own file in production). Every failure leaves texts
// empty; nothing is reported.
void ReadVersionInfo(TVersionStrings &texts, const QString &path);

} // namespace kelmora
