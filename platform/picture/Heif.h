// The HEIF and AVIF picture kinds (".heic", ".heif", ".avif"), read by
// libheif. A load parses the file's boxes for the primary image's size, which
// is its upright size (after the file's rotation and mirror); the decode
// applies those transformations and the image's ICC profile. A collection
// shows its primary image.
#pragma once

#include "platform/picture/DecodedImage.h"

namespace kelmora {

class THeifImage : public TDecodedImage {
public:
    // kind: the name the error texts use ("HEIF" or "AVIF").
    explicit THeifImage(QString kind);
    void LoadFromBytes(const QByteArray &data) override;
    int64_t DecodingBytes() const override;

protected:
    QImage DecodePixels() override;

private:
    QString m_kind;
    QByteArray m_icc;
    bool m_alpha = false;
    qsizetype m_codedBytes = 0; // the file's size, once loaded
};

} // namespace kelmora

// The module that holds this reader, and what it exports (plain names, found
// with dlsym).
inline constexpr char HeifModuleFile[] = "kelmora-heif.so";
extern "C" {
// A reader of kind "HEIF" or "AVIF"; the caller owns it.
kelmora::TGraphic *KelmoraMakeHeifImage(const char *kind);
// The decoders libheif has: HeifHevcDecoder (".heic", ".heif") and
// HeifAv1Decoder (".avif"), or'ed.
int KelmoraHeifDecoders();
}
inline constexpr int HeifHevcDecoder = 1;
inline constexpr int HeifAv1Decoder = 2;
