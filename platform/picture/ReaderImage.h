// The picture kinds read by Qt's own image readers and Qt's image-format
// plugins: PNG, GIF, TIFF and WebP.
//
// A load reads the header only, for the size (the first frame's, upright by
// the file's EXIF orientation) and tells a file shorter than the kind's
// smallest header ("Stream read error") from damaged content ("<kind> image is
// not valid"). A multi-page TIFF shows its first page; an animated GIF or WebP
// starts on its first frame and plays through TAnimation.
#pragma once

#include "platform/picture/Animation.h"
#include "platform/picture/DecodedImage.h"

#include <QBuffer>
#include <QImageReader>
#include <memory>

namespace kelmora {

struct TReaderKind {
    QByteArray format; // Qt's name of the image format ("png", "gif", "tiff", "webp")
    QString name; // as the error texts say it ("PNG")
    int headerBytes; // the smallest file that holds a whole header
    bool exif; // whether the format carries EXIF and ICC blocks exiv2 reads
};

extern const TReaderKind PngKind;
extern const TReaderKind GifKind;
extern const TReaderKind TiffKind;
extern const TReaderKind WebPKind;

// The allocation limit of Qt's image readers while one of ours reads: Qt
// keeps a single limit for every thread, so each read holds its own for as
// long as it reads.
class TReaderLimitScope {
public:
    explicit TReaderLimitScope(int megabytes);
    ~TReaderLimitScope();
    TReaderLimitScope(const TReaderLimitScope &) = delete;
    TReaderLimitScope &operator=(const TReaderLimitScope &) = delete;
    // Whether a frame read under this scope exceeds its own limit where the
    // limit in force was another thread's (the frame is then refused as Qt
    // refuses it).
    bool Refuses(const QImage &frame) const;

private:
    int m_megabytes;
    bool m_user;
};

class TReaderImage : public TDecodedImage, public TAnimation {
public:
    explicit TReaderImage(const TReaderKind &kind);
    ~TReaderImage() override;

    void LoadFromBytes(const QByteArray &data) override;

    bool IsAnimated() const override { return m_frameCount > 1; }
    int FrameDelay() override;
    bool NextFrame() override;
    int FrameNumber() const override { return m_frameNumber; }
    bool Ended() const override { return m_ended; }
    void Stop() override;
    // The ICC profile found in the file (empty for none).
    const QByteArray &Icc() const { return m_icc; }

protected:
    QImage DecodePixels() override;
    // An animation reads its frames from the bytes for as long as it plays.
    void ReleaseFileBytes() override
    {
        if (!IsAnimated())
            m_fileBytes = QByteArray();
    }

private:
    void openReader();
    QImage readFrame();

    const TReaderKind &m_kind;
    QByteArray m_icc;
    int m_frameCount = 0;
    int m_loopCount = 0;
    int m_loopsDone = 0;
    int m_frameNumber = 0;
    int m_delay = 0;
    int m_limitMb = 1; // the allocation limit of this picture's reads
    bool m_ended = false;
    // The reader an animation keeps open between its frames.
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QImageReader> m_reader;
};

} // namespace kelmora
