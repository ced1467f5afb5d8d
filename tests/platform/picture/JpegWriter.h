// Writes JPEG files with libjpeg's compressor, for test fixtures and the
// benchmark's pictures.
#pragma once

#include <QByteArray>
#include <QImage>

namespace kelmora::test {

struct JpegWriteOptions {
    int quality = 90;
    bool progressive = false;
    bool grayscale = false;
    // CMYK samples in Adobe's inverted convention, as Photoshop writes them.
    bool cmyk = false;
    // An ICC profile to embed (APP2 markers); none when empty.
    QByteArray icc;
};

// Empty on failure.
QByteArray WriteJpeg(const QImage &image, const JpegWriteOptions &options = {});

// Damages the first Huffman table of a JPEG file written by WriteJpeg.
// TooManyCodes: the table claims more than 256 codes, which libjpeg finds
// while it reads the header. Oversubscribed: three codes of one bit, a table
// whose header reads well and that fails only when decoding begins.
enum class HuffmanDamage { TooManyCodes, Oversubscribed };
QByteArray DamageHuffmanTable(QByteArray jpeg, HuffmanDamage damage);

// A picture of four solid quadrants: red, green / blue, white.
QImage Quadrants(int width, int height);

} // namespace kelmora::test
