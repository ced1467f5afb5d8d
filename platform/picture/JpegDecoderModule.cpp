// The module of the JPEG decoder (JpegCodec.h): libjpeg's own calls.
#include "platform/picture/JpegCodec.h"

#include <csetjmp>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace kelmora {

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    JpegDiagnostics *diagnostics;
    // libjpeg calls the progress monitor between the passes over the file's
    // scans and between rows: where a cancelled decode leaves, by the same
    // jump as an error.
    jpeg_progress_mgr progress;
    const std::atomic<bool> *cancel;
    bool cancelled;
};

void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings are ignored but remembered: trace messages that come later
// overwrite msg_code, so the warning's code is kept here. Nothing is printed.
void emitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->pub.num_warnings++;
    if (err->diagnostics) {
        err->diagnostics->warnings++;
        err->diagnostics->lastWarningCode = err->pub.msg_code;
    }
}

void checkCancel(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (err->cancel->load(std::memory_order_relaxed)) {
        err->cancelled = true;
        std::longjmp(err->jump, 1);
    }
}

void setUpErrors(ErrorManager *err, JpegDiagnostics *diagnostics)
{
    jpeg_std_error(&err->pub);
    err->pub.error_exit = errorExit;
    err->pub.emit_message = emitMessage;
    err->diagnostics = diagnostics;
}

// One run of libjpeg over the file: the header alone (target null) or the
// header and the pixels. The decompress object and the error manager belong
// to the caller and come in as pointers; this is the only function that calls
// setjmp, and none of its own locals is used after the jump, which is the
// rule libjpeg's example.c gives for setjmp and longjmp.
int runDecompress(jpeg_decompress_struct *cinfo, ErrorManager *err, const unsigned char *data, size_t size,
    JpegHeader *header, JpegTarget *target)
{
    if (setjmp(err->jump))
        return err->cancelled ? kJpegCancelled : err->pub.msg_code;
    jpeg_create_decompress(cinfo);
    if (target && target->cancel) {
        err->cancel = target->cancel;
        err->progress.progress_monitor = checkCancel;
        cinfo->progress = &err->progress;
    }
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (target)
        jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF); // the ICC profile's pieces
    jpeg_read_header(cinfo, TRUE);
    header->width = int(cinfo->image_width);
    header->height = int(cinfo->image_height);
    header->components = cinfo->num_components;
    header->grayscale = cinfo->jpeg_color_space == JCS_GRAYSCALE;
    header->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    if (!target)
        return 0;

    // Full scale, JDCT_ISLOW, fancy upsampling and block smoothing are
    // libjpeg's defaults; they are set here so that the choice is visible.
    cinfo->scale_num = 1;
    cinfo->scale_denom = 1;
    cinfo->dct_method = JDCT_DEFAULT;
    cinfo->do_block_smoothing = TRUE;
    cinfo->buffered_image = FALSE;
    switch (target->output) {
    case JpegOutput::Bgra:
        // BGRA rather than BGRX: libjpeg-turbo promises 0xFF only in the
        // alpha byte, and Format_RGB32 needs it.
        cinfo->out_color_space = JCS_EXT_BGRA;
        break;
    case JpegOutput::Cmyk:
        cinfo->out_color_space = JCS_CMYK;
        break;
    case JpegOutput::Indexed:
        cinfo->out_color_space = cinfo->jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = 236;
        break;
    }
    jpeg_start_decompress(cinfo);
    if (int(cinfo->output_width) != target->width || int(cinfo->output_height) != target->height)
        ERREXIT1(cinfo, JERR_IMAGE_TOO_BIG, JPEG_MAX_DIMENSION);

    if (target->output == JpegOutput::Indexed) {
        target->colorCount = cinfo->actual_number_of_colors;
        for (int i = 0; i < cinfo->actual_number_of_colors && i < 256; ++i) {
            const bool grey = cinfo->out_color_components == 1;
            const unsigned r = cinfo->colormap[0][i];
            const unsigned g = grey ? r : cinfo->colormap[1][i];
            const unsigned b = grey ? r : cinfo->colormap[2][i];
            target->colormap[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    target->adobeInverted = cinfo->saw_Adobe_marker;
    JOCTET *icc = nullptr;
    unsigned int iccSize = 0;
    if (jpeg_read_icc_profile(cinfo, &icc, &iccSize)) {
        target->icc = icc;
        target->iccSize = iccSize;
    }

    // Scanlines go straight into the picture's rows.
    JSAMPROW rows[16];
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION first = cinfo->output_scanline;
        JDIMENSION count = 0;
        while (count < 16 && first + count < cinfo->output_height) {
            rows[count] = target->pixels + ptrdiff_t(first + count) * target->stride;
            ++count;
        }
        jpeg_read_scanlines(cinfo, rows, count);
    }
    jpeg_finish_decompress(cinfo);
    return 0;
}

// Owns the decompress object and the error manager for one run.
int decompress(
    const unsigned char *data, size_t size, JpegHeader *header, JpegTarget *target, JpegDiagnostics *diagnostics)
{
    // Zeroed, so that destroying it is safe even when creating it failed.
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    setUpErrors(&err, diagnostics);
    cinfo.err = &err.pub;
    const int code = runDecompress(&cinfo, &err, data, size, header, target);
    jpeg_destroy_decompress(&cinfo);
    return code;
}

} // namespace

} // namespace kelmora

// Only these are exported; the functions above stay the module's own, so
// that none of them is taken for the program's function of the same name.
extern "C" int KelmoraReadJpegHeader(
    const unsigned char *data, size_t size, kelmora::JpegHeader *header, kelmora::JpegDiagnostics *diagnostics)
{
    return kelmora::decompress(data, size, header, nullptr, diagnostics);
}

extern "C" int KelmoraDecodeJpeg(
    const unsigned char *data, size_t size, kelmora::JpegTarget *target, kelmora::JpegDiagnostics *diagnostics)
{
    kelmora::JpegHeader header;
    return kelmora::decompress(data, size, &header, target, diagnostics);
}
