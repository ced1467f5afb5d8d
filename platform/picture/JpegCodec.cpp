/*
 * Forwards the header read and the pixel decode to functions found by name in the JPEG module, and
 * chooses the pixel layout a decode should ask for.
 */
#include "platform/picture/JpegCodec.h"

#include "platform/picture/ReaderModule.h"

namespace kelmora {

namespace {

template <typename Function> Function jpegFunction(const char *symbol)
{
    return reinterpret_cast<Function>(ReaderModuleFunction(JpegModuleFile, symbol, QStringLiteral("JPEG")));
}

} // namespace

int ReadJpegHeader(const unsigned char *data, size_t size, JpegHeader *header, JpegDiagnostics *diagnostics)
{
    // Looked up once and kept; if the lookup throws, the static stays unset and the next call
    // tries again.
    static const auto function = jpegFunction<decltype(&KelmoraReadJpegHeader)>("KelmoraReadJpegHeader");
    return function(data, size, header, diagnostics);
}

int DecodeJpeg(const unsigned char *data, size_t size, JpegTarget *target, JpegDiagnostics *diagnostics)
{
    static const auto function = jpegFunction<decltype(&KelmoraDecodeJpeg)>("KelmoraDecodeJpeg");
    return function(data, size, target, diagnostics);
}

JpegOutput ChooseJpegOutput(const JpegHeader &header, bool eightBit)
{
    // Tested first, so a CMYK file gives Cmyk even with eightBit set.
    if (header.cmyk)
        return JpegOutput::Cmyk;
    if (header.grayscale || eightBit)
        return JpegOutput::Indexed;
    return JpegOutput::Bgra;
}

} // namespace kelmora
