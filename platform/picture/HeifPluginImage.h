// What the HEIF module's own decoders (HEVC and AV1) share in handing a
// decoded picture to libheif: a plane copied into the image libheif made,
// and the stream's colour description, both as libheif's own decoders do it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <libheif/heif.h>

namespace kelmora {

// Adds a plane of `bits` bits a sample to the image and copies into it the
// rows of `from`, `stride` bytes apart.
inline heif_error AddHeifPlane(heif_image *image, heif_channel channel, int width, int height, int bits,
    const uint8_t *from, ptrdiff_t stride)
{
    const heif_error error = heif_image_add_plane(image, channel, width, height, bits);
    if (error.code != heif_error_Ok)
        return error;
    int outStride = 0;
    uint8_t *to = heif_image_get_plane(image, channel, &outStride);
    const size_t rowBytes = size_t(width) * size_t((bits + 7) / 8);
    for (int y = 0; y < height; ++y)
        std::memcpy(to + ptrdiff_t(y) * outStride, from + ptrdiff_t(y) * stride, rowBytes);
    return error;
}

// Gives the image the stream's colour description: a value libheif does not
// know is a warning on the image, or with strict decoding the error returned
// (and the image gets no description).
inline heif_error SetHeifColour(
    heif_image *image, bool strict, uint16_t primaries, uint16_t transfer, uint16_t matrix, bool fullRange)
{
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    const heif_error set[3] = {
        heif_nclx_color_profile_set_color_primaries(nclx, primaries),
        heif_nclx_color_profile_set_transfer_characteristics(nclx, transfer),
        heif_nclx_color_profile_set_matrix_coefficients(nclx, matrix),
    };
    for (const heif_error &e : set) {
        if (e.code == heif_error_Ok)
            continue;
        if (strict) {
            heif_nclx_color_profile_free(nclx);
            return e;
        }
        heif_image_add_decoding_warning(image, e);
    }
    nclx->full_range_flag = uint8_t(fullRange);
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

} // namespace kelmora
