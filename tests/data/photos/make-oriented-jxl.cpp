// Writes the corners picture (32 x 16: red, green / blue, yellow) as a
// lossless JPEG XL file whose own orientation field is set; cjxl has no
// option for it. Built and run by make-fixtures.sh only.
//
//   make-oriented-jxl ORIENTATION OUT.jxl
#include <jxl/encode.h>
#include <jxl/encode_cxx.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Paints the pixels in memory, has libjxl encode them as one frame into a growing buffer, and
// opens the output file only once encoding has succeeded. Exit code 2 means a wrong argument
// count, 1 a failed step.
int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    const int orientation = std::atoi(argv[1]);
    constexpr uint32_t w = 32, h = 16;
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool right = x >= w / 2, bottom = y >= h / 2;
            // Yellow is red plus green: x = 20, y = 10 is right and bottom, giving 255, 255, 0.
            const uint8_t r = (!bottom && !right) || (bottom && right) ? 255 : 0;
            const uint8_t g = right ? 255 : 0;
            const uint8_t b = bottom && !right ? 255 : 0;
            pixels.insert(pixels.end(), {r, g, b});
        }
    JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = w;
    info.ysize = h;
    info.bits_per_sample = 8;
    // Lossless needs the samples kept in their own colour space, not converted to XYB.
    info.uses_original_profile = JXL_TRUE;
    // Only this field follows the argument; the pixels stay unturned.
    info.orientation = JxlOrientation(orientation);
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS
        || JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS
        || JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS
        || JxlEncoderAddImageFrame(settings, &format, pixels.data(), pixels.size()) != JXL_ENC_SUCCESS)
        return 1;
    // No more frames follow; without this the encoder could not finish the stream.
    JxlEncoderCloseInput(encoder.get());
    std::vector<uint8_t> out(4096);
    uint8_t *next = out.data();
    size_t avail = out.size();
    JxlEncoderStatus status;
    while ((status = JxlEncoderProcessOutput(encoder.get(), &next, &avail)) == JXL_ENC_NEED_MORE_OUTPUT) {
        // Resizing may move the buffer, so the position is kept as an offset and next is rebuilt
        // from it.
        const size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        avail = out.size() - used;
    }
    if (status != JXL_ENC_SUCCESS)
        return 1;
    out.resize(size_t(next - out.data()));
    FILE *f = std::fopen(argv[2], "wb");
    // Buffered bytes may fail to reach the disk only at fclose, so its result counts too.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0)
        return 1;
    return 0;
}
