// The end of a libheif encode in the tests: the picture written into a byte
// array, and what the encode was given let go.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <libheif/heif.h>

namespace kelmora::test {

inline heif_error AppendHeifBytes(heif_context *, const void *data, size_t size, void *out)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// Encodes the image (when there is one, with an encoder) into the context
// and writes the file; lets go of the image, the encoder and the context.
// A picture that could not be written ends the test.
inline QByteArray WriteHeif(
    heif_context *context, heif_encoder *encoder, heif_image *image, const heif_encoding_options *options)
{
    QByteArray out;
    if (image && encoder) {
        heif_writer writer{1, AppendHeifBytes};
        if (heif_context_encode_image(context, image, encoder, options, nullptr).code != heif_error_Ok
            || heif_context_write(context, &writer, &out).code != heif_error_Ok)
            out.clear();
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    if (out.isEmpty())
        qFatal("libheif could not write the picture");
    return out;
}

} // namespace kelmora::test
