// Descriptions in XMP sidecar files, as photo managers keep them: the
// dc:description property, language alternative "x-default". Packets are
// parsed and written by exiv2's XMP parser; the tool only ever writes sidecar
// files, never the pictures.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmora::cli {

enum class TXmpRead { Found, NoDescription, Invalid };

// The x-default description of an XMP packet (or, when it has no x-default,
// its only or first language).
TXmpRead ReadXmpDescription(const QByteArray &packet, QString *text);

// The packet with its x-default description set to text and everything else
// kept; an empty existing packet gives a new one. False when the existing
// packet cannot be parsed (it is then left alone).
bool SetXmpDescription(const QByteArray &existing, const QString &text, QByteArray *packet);

// The sidecar names looked for beside a picture: "NAME.EXT.xmp", then "NAME.xmp".
QByteArray SidecarName(const QByteArray &pictureName);
QByteArray ShortSidecarName(const QByteArray &pictureName); // empty when the name has no extension

// Entry for a fuzz target: reads the packet and, when it has a description,
// writes it into the packet again and checks it reads back. Aborts otherwise.
int FuzzXmpSidecar(const char *data, size_t size);

} // namespace kelmora::cli
