/*
 * Reads and replaces the description in an XMP packet held in memory, and builds the sidecar
 * names; no file is touched here. Reading and setting both silence exiv2 first, then parse through
 * the same helper, and turn its exceptions into a result. Setting ends by reading its own output
 * back, and the fuzz entry runs the two in turn.
 */
#include "cli/XmpSidecar.h"

#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <memory>

namespace kelmora::cli {

namespace {

const char kKey[] = "Xmp.dc.description";

bool decode(const QByteArray &packet, Exiv2::XmpData *data)
{
    try {
        return Exiv2::XmpParser::decode(*data, std::string(packet.constData(), size_t(packet.size()))) == 0;
    } catch (...) {
        return false;
    }
}

// exiv2 reports to standard error by default; the tool says itself what went wrong.
struct QuietExiv2 {
    QuietExiv2() { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }
};

void quiet()
{
    // The static's constructor runs on the first call only; the level it sets holds for exiv2 in
    // the whole process.
    static QuietExiv2 once;
}

} // namespace

TXmpRead ReadXmpDescription(const QByteArray &packet, QString *text)
{
    quiet();
    Exiv2::XmpData data;
    if (!decode(packet, &data))
        return TXmpRead::Invalid;
    try {
        const auto it = data.findKey(Exiv2::XmpKey(kKey));
        if (it == data.end())
            return TXmpRead::NoDescription;
        // A property that is not stored as a language alternative is still read, through its plain
        // string form.
        if (const auto *alt = dynamic_cast<const Exiv2::LangAltValue *>(&it->value())) {
            if (alt->value_.empty())
                return TXmpRead::NoDescription;
            const auto def = alt->value_.find("x-default");
            const std::string &s = def != alt->value_.end() ? def->second : alt->value_.begin()->second;
            *text = QString::fromStdString(s);
        } else {
            *text = QString::fromStdString(it->value().toString());
        }
        return text->isEmpty() ? TXmpRead::NoDescription : TXmpRead::Found;
    } catch (...) {
        return TXmpRead::Invalid;
    }
}

// *packet is filled before the read-back check, so it counts only when the result is true.
bool SetXmpDescription(const QByteArray &existing, const QString &text, QByteArray *packet)
{
    quiet();
    Exiv2::XmpData data;
    if (!existing.trimmed().isEmpty() && !decode(existing, &data))
        return false;
    try {
        Exiv2::LangAltValue value;
        const auto it = data.findKey(Exiv2::XmpKey(kKey));
        if (it != data.end()) {
            // The other languages are carried over: x-default "Lake" with de "See", set to "Pond",
            // keeps de "See". The old entry is then erased because add appends, which would leave
            // two under one key.
            if (const auto *alt = dynamic_cast<const Exiv2::LangAltValue *>(&it->value()))
                value.value_ = alt->value_;
            data.erase(it);
        }
        value.value_["x-default"] = text.toStdString();
        data.add(Exiv2::XmpKey(kKey), &value);
        std::string out;
        if (Exiv2::XmpParser::encode(out, data) != 0)
            return false;
        *packet = QByteArray::fromStdString(out);
    } catch (...) {
        return false;
    }
    // exiv2 rewrites some odd packets so that the description does not read
    // back (a wrong RDF namespace, for one): such a sidecar is left alone.
    QString back;
    // Empty text is accepted without the check, since ReadXmpDescription answers NoDescription for
    // it, not Found.
    return text.isEmpty() || (ReadXmpDescription(*packet, &back) == TXmpRead::Found && back == text);
}

QByteArray SidecarName(const QByteArray &pictureName)
{
    return pictureName + ".xmp";
}

QByteArray ShortSidecarName(const QByteArray &pictureName)
{
    const qsizetype dot = pictureName.lastIndexOf('.');
    // -1 means no dot and 0 a leading one, so "README" and ".jpg" have no short name; "a.b.jpg"
    // gives "a.b.xmp".
    if (dot <= 0)
        return {};
    return pictureName.left(dot) + ".xmp";
}

int FuzzXmpSidecar(const char *data, size_t size)
{
    const QByteArray packet = QByteArray::fromRawData(data, qsizetype(size));
    QString text;
    if (ReadXmpDescription(packet, &text) != TXmpRead::Found)
        return 0;
    QByteArray again;
    if (!SetXmpDescription(packet, text, &again))
        return 0; // exiv2 reads some packets it will not write
    QString back;
    if (ReadXmpDescription(again, &back) != TXmpRead::Found || back != text)
        std::abort();
    return 0;
}

} // namespace kelmora::cli
