/*
 * Turns images into JPEG data in memory, and can then break that data in a controlled way.
 * WriteJpeg lays the pixels out as tightly packed samples and hands them to compress, which drives
 * libjpeg and reports any library error as false through a long jump. DamageHuffmanTable edits the
 * bytes of a finished file without encoding again, and Quadrants draws a simple picture whose
 * colours are easy to check after decoding.
 */
#include "JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace kelmora::test {

namespace {

// The libjpeg part must stay the first member, because errorExit casts the library's pointer to it
// back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not expect this handler to return, and its default one ends the process; the jump
// goes back to compress instead.
void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Plain data only: libjpeg's error jump must not cross a destructor.
bool compress(const unsigned char *samples, int width, int height, int components, const JpegWriteOptions *options,
    unsigned char **out, unsigned long *outSize)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    // The first pass returns 0 and goes on; a jump from errorExit arrives here again with 1.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    // The colour space must be set before jpeg_set_defaults, which derives the file's own colour
    // space from it. Quality and progression come after, or the defaults would overwrite them.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options->quality, TRUE);
    if (options->progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // Extra markers may only be written after the start of compression and before the first
    // scanline.
    if (!options->icc.isEmpty())
        jpeg_write_icc_profile(
            &cinfo, reinterpret_cast<const JOCTET *>(options->icc.constData()), unsigned(options->icc.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(samples) + size_t(cinfo.next_scanline) * size_t(width) * components;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray WriteJpeg(const QImage &image, const JpegWriteOptions &options)
{
    const int components = options.grayscale ? 1 : options.cmyk ? 4 : 3;
    const QImage source = image.convertToFormat(options.grayscale ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    std::vector<unsigned char> samples(size_t(source.width()) * source.height() * components);
    unsigned char *to = samples.data();
    for (int y = 0; y < source.height(); ++y) {
        // QImage pads its rows to 32 bits while compress expects none, so rows are copied one at a
        // time. A row of 5 RGB pixels has 15 bytes of samples but takes 16 in the image.
        const uchar *from = source.constScanLine(y);
        if (!options.cmyk) {
            to = std::copy_n(from, size_t(source.width()) * components, to);
            continue;
        }
        for (int x = 0; x < source.width(); ++x, from += 3) {
            // Black takes the share common to all three inks. For (200, 100, 50), k is 55 and the
            // inks are 0, 127 and 191, stored inverted as 255, 128, 64 and 200. Pure black has k =
            // 255, where the division would be by zero.
            const int k = 255 - std::max({from[0], from[1], from[2]});
            auto ink = [k](int v) { return k == 255 ? 0 : (255 - v - k) * 255 / (255 - k); };
            *to++ = uchar(255 - ink(from[0]));
            *to++ = uchar(255 - ink(from[1]));
            *to++ = uchar(255 - ink(from[2]));
            *to++ = uchar(255 - k);
        }
    }
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    const bool ok = compress(samples.data(), source.width(), source.height(), components, &options, &out, &outSize);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char *>(out), qsizetype(outSize));
    // The buffer was allocated by libjpeg with malloc, and the result holds its own copy.
    std::free(out);
    return result;
}

QByteArray DamageHuffmanTable(QByteArray jpeg, HuffmanDamage damage)
{
    // Walk the marker segments after SOI to the first DHT.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const int marker = uchar(jpeg[at + 1]);
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        if (marker == 0xC4) {
            char *counts = jpeg.data() + at + 5; // after the length and the class/id byte
            if (damage == HuffmanDamage::TooManyCodes) {
                // With 255 codes of sixteen bits, two codes of other lengths are enough to pass
                // 256.
                counts[15] = char(255);
            } else {
                // Three one-bit codes, keeping the number of codes so that
                // the segment still parses.
                int need = 3 - counts[0];
                // Only two codes of one bit can exist, so three are impossible. The extra ones are
                // taken from the longest lengths first: counts of 0, 1, 5, 1, 1, 1, 1, 1, 1 become
                // 3, 1, 5, 1, 1, 1, 0, 0, 0, still 12 in all.
                for (int k = 15; k >= 1 && need > 0; --k)
                    while (counts[k] > 0 && need > 0) {
                        --counts[k];
                        --need;
                    }
                counts[0] = 3;
            }
            return jpeg;
        }
        // The stored length includes its own two bytes but not the two of the marker.
        at += 2 + length;
    }
    return QByteArray();
}

QImage Quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the right and bottom parts get the extra pixel: a width of 5 splits
            // into 2 and 3.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            image.setPixel(x, y,
                bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255)) : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)));
        }
    return image;
}

} // namespace kelmora::test
