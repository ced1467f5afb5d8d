// The JPEG picture kind (".jpeg", ".jpg").
//
// A load keeps the whole file in memory and reads only its header, for the
// size, and its EXIF orientation: the size is the upright size. The pixels are decoded by libjpeg at the first Draw (or
// Decode) and kept. A file of zero bytes is not read at all: an empty picture, 0 by 0. Errors of the header fail the
// load with EJPEG; errors found while decoding the pixels fail that Draw with EJPEG, and every later Draw fails the
// same way without decoding again. libjpeg's warnings are ignored. An embedded ICC profile converts the pixels to sRGB
// (CMYK files through it too), and the pixels are turned upright, once, at the decode.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>

namespace kelmora {

enum TJPEGPixelFormat { jf24Bit, jf8Bit };

class TJPEGImage : public TGraphic {
public:
    TJPEGImage();

    // The pixel format new JPEG pictures decode to: jf8Bit (236 colours) when
    // the screen has at most 8 bits per pixel at program start, else jf24Bit.
    static void SetDefaultPixelFormat(TJPEGPixelFormat format);

    void LoadFromBytes(const QByteArray &data) override;
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void Draw(QPainter &painter, const QRect &rect) override;

    void SetPixelFormat(TJPEGPixelFormat format) { m_pixelFormat = format; }
    // Decodes the pixels if that has not been done yet. Throws EJPEG.
    void Decode();
    // The decoded pixels as stored, before their orientation (null before
    // Decode, for an empty picture and after a failure).
    const QImage &Image() const { return m_image; }
    // libjpeg's code of the last warning seen, 0 for none.
    int LastWarningCode() const { return m_lastWarning; }

private:
    QByteArray m_data;
    int m_width = 0; // upright
    int m_height = 0;
    int m_orientation = 1;
    TJPEGPixelFormat m_pixelFormat;
    QImage m_image;
    int m_errorCode = 0; // the decode's error, remembered
    int m_lastWarning = 0;
};

} // namespace kelmora
