// The readers of the picture kinds whose libraries are large (libheif with its
// codecs, libjxl) live in modules of their own, opened the first time one of
// them is needed rather than loaded with the program at every start; so do
// exiv2 and Little CMS, the pictures' metadata (platform/metadata). A module
// resolves the program's own code (the picture classes, the errors, the colour
// profile, the decode's cancel flag) from the program that opens it, so there
// is one copy of that code's state.
#pragma once

#include <QByteArrayList>
#include <QString>

namespace kelmora {

// The module file's path: beside the program (the companion programs'
// folder), in the modules' folder of an installed program, or in the build
// folder for a program of the build folder. Empty when there is none.
QByteArray ReaderModulePath(const char *file);

// The address of an exported function of the module file, opened once for the
// program's life by the thread that first asks. Null, with error set to the
// loader's message, when the module cannot be found or opened.
void *ReaderModuleSymbol(const char *file, const char *symbol, QString *error);

// The same, for a reader that cannot do without it: when the module cannot be
// opened (removed, or a library it needs missing since the start), throws
// EInvalidGraphic "The <reader> reader cannot be loaded: <the loader's message>".
void *ReaderModuleFunction(const char *file, const char *symbol, const QString &reader);

// The libraries an ELF object of this machine's kind names as needed (its
// DT_NEEDED entries, "libc.so.6" and the like), read from its ".dynamic" and
// ".dynstr" sections without loading it. Empty when the file cannot be read
// or is not one.
QByteArrayList NeededLibraries(const QByteArray &path);

} // namespace kelmora
