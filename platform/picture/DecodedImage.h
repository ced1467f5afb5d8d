// What the picture kinds read by an image library have in common: the whole
// file is kept at load, where only the header is read for the size; the
// pixels are decoded at the first Draw (or Decode) and kept, and a still
// picture then lets go of the file's bytes; a failed decode is remembered, so
// every later Draw fails the same way without decoding again. Drawing is the
// stretch transfer (StretchDraw.h).
//
// Load and decode use no user-interface-thread-only calls (QImage, never
// QPixmap), so a picture may be loaded and decoded on another thread.
#pragma once

#include "platform/picture/Picture.h"

#include <QImage>
#include <exception>

namespace kelmora {

class TDecodedImage : public TGraphic {
public:
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void Draw(QPainter &painter, const QRect &rect) override;
    // Decodes the pixels if that has not been done yet; throws what the
    // decode threw, then and at every later call.
    void Decode();
    // The pixels shown, as stored before their orientation (null before
    // Decode and for an empty picture).
    const QImage &Image() const { return m_image; }
    // The EXIF orientation the pixels are drawn in (1: as stored).
    int Orientation() const { return m_orientation; }

protected:
    // Sets the size the load found, after checking it against the memory
    // budget (EOutOfMemory).
    void SetSize(int width, int height);
    // Gives the sRGB pixels of the picture as stored (the first frame of an
    // animation). Throws.
    virtual QImage DecodePixels() = 0;
    // Whether there is anything to decode: false for the empty picture of a
    // zero-byte file (and once the file's bytes are let go).
    bool HasContent() const { return !m_fileBytes.isEmpty(); }
    // Called once the pixels are kept: the file's bytes go, as nothing will
    // read them again (Draw never decodes twice); a kind that still reads
    // them keeps them.
    virtual void ReleaseFileBytes() { m_fileBytes = QByteArray(); }
    // The file's bytes, as the load kept them.
    QByteArray m_fileBytes;
    QImage m_image;
    int m_orientation = 1;

private:
    static void GiveBackFreedMemoryLater();

    int m_width = 0;
    int m_height = 0;
    std::exception_ptr m_failure;
};

// Has every block of 4 MiB or more that the picture libraries allocate (a
// codec's planes, libheif's copies, a file's bytes) mapped on its own, so
// that freeing it gives it back to the system at once. Called by the program
// before anything else; process-wide.
void MapLargeBlocksApart();

// "<kind> image is not valid": an invalid-picture error.
[[noreturn]] void ThrowNotValid(const QString &kind);

} // namespace kelmora
