// The JPEG decoder: libjpeg's own calls, in a module (kelmora-jpeg.so) opened
// at the first JPEG rather than loaded with the program at every start, and
// there kept in one small function that holds only plain data, so that libjpeg's error jump (setjmp/longjmp) never
// crosses a C++ object with a destructor. The header read and the decode both
// go through it and report libjpeg's message code; the picture kind turns it
// into an exception after they have returned.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelmora {

struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool grayscale = false;
    bool cmyk = false; // CMYK or YCCK: libjpeg can only give CMYK samples
};

// How the pixels are decoded.
enum class JpegOutput {
    Bgra, // 4 bytes a pixel, B G R 0xFF (Qt's Format_RGB32 on little-endian machines)
    Cmyk, // 4 bytes a pixel, C M Y K, converted afterwards
    Indexed, // 1 byte a pixel, quantized to 236 colours (or grey levels)
};

struct JpegTarget {
    JpegOutput output = JpegOutput::Bgra;
    unsigned char *pixels = nullptr; // height rows of stride bytes
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
    // Filled in for Indexed output: the colours chosen by the quantizer.
    int colorCount = 0;
    uint32_t colormap[256] = {};
    bool adobeInverted = false; // Cmyk: the samples are inverted (Adobe's convention)
    // The embedded ICC profile, if any, in memory from malloc that the caller
    // frees (also when the decode fails).
    unsigned char *icc = nullptr;
    unsigned int iccSize = 0;
    // When set, the decode gives up as soon as the flag is true (checked as
    // libjpeg goes through the file's scans and rows) and returns
    // kJpegCancelled; the rows decoded so far are left as they are.
    const std::atomic<bool> *cancel = nullptr;
};

// What DecodeJpeg returns for a decode given up through JpegTarget::cancel:
// not one of libjpeg's message codes, which are never negative.
constexpr int kJpegCancelled = -1;

struct JpegDiagnostics {
    int warnings = 0;
    int lastWarningCode = 0; // libjpeg's code of the last warning, 0 for none
};

// Both throw EInvalidGraphic naming the loader's error when the module cannot
// be opened.

// Reads the header only. Returns 0, or libjpeg's message code of the error.
int ReadJpegHeader(const unsigned char *data, size_t size, JpegHeader *header, JpegDiagnostics *diagnostics);

// Decodes the whole picture into target (whose size must be the header's) with
// the picture kind's settings: full scale, libjpeg's default DCT method,
// inter-block smoothing on, no progressive display, and for Indexed output
// colour quantization to 236 colours. Returns 0, kJpegCancelled, or libjpeg's
// message code of the error.
int DecodeJpeg(const unsigned char *data, size_t size, JpegTarget *target, JpegDiagnostics *diagnostics);

// The kind of output a picture with this header gets: Indexed for grey-scale
// files and when eightBit is set, else Bgra (Cmyk for CMYK files, which are
// never quantized).
JpegOutput ChooseJpegOutput(const JpegHeader &header, bool eightBit);

} // namespace kelmora

inline constexpr char JpegModuleFile[] = "kelmora-jpeg.so";

// The module's functions, ReadJpegHeader's and DecodeJpeg's work.
extern "C" {
int KelmoraReadJpegHeader(
    const unsigned char *data, size_t size, kelmora::JpegHeader *header, kelmora::JpegDiagnostics *diagnostics);
int KelmoraDecodeJpeg(
    const unsigned char *data, size_t size, kelmora::JpegTarget *target, kelmora::JpegDiagnostics *diagnostics);
}
