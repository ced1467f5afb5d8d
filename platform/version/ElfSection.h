// Finding a named section in an ELF file (32 or 64 bits, either byte order)
// through its section headers, as the build puts the version resource into
// the executable's ".kelmora_version" section. Every offset and size read from
// the file is checked against the file's size before it is used.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kelmora {

// The first maxBytes bytes of the first section called name in the ELF image;
// nothing when the bytes are no ELF image, have no such section, or the
// section holds no bytes in the file.
std::optional<QByteArray> FindElfSection(QByteArrayView image, QByteArrayView name, qsizetype maxBytes);

// The same for the file at path, reading only the headers and the section.
// Anything that is not a readable regular file gives nothing.
std::optional<QByteArray> FindElfSectionInFile(const QString &path, QByteArrayView name, qsizetype maxBytes);

} // namespace kelmora
