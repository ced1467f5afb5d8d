// The picture component: picture kinds registered by file extension, a picture
// that loads a file by its extension, reports its size and draws itself
// stretched into a rectangle.
//
// Load rules: the extension is the text after the last "." of the path, looked
// up without regard to case; an unknown one fails with EInvalidGraphic
// "Unknown picture file extension (.%s)" (the extension as the path spells it).
// The file is opened read-only (EFOpenError "Cannot open file %s" when it
// cannot be), read whole and closed before the load returns. On any failure the
// new picture is discarded and the previous one stays. The memory budget is in
// PictureLimits.h.
#pragma once

#include "platform/Errors.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace kelmora {

// The system's standard icon size.
constexpr int StandardIconSize = 32;

class TGraphic {
public:
    virtual ~TGraphic() = default;
    // Reads the whole file's bytes. Throws EInvalidGraphic (or a sub-kind),
    // EReadError for a file that ends too early, EOutOfMemory.
    virtual void LoadFromBytes(const QByteArray &data) = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Draws into rect by the kind's rules (bitmaps and JPEG stretched without
    // smoothing, an icon at the standard size at the top-left corner, a
    // metafile played to fill the rect). May throw (EJPEG for pixel data that
    // turn out damaged when first decoded).
    virtual void Draw(QPainter &painter, const QRect &rect) = 0;
    // What decoding the pixels takes at its height, the file's bytes aside,
    // once the size is known: the decoded pixels, four bytes each, unless the
    // kind's libraries hold more beside them while they run.
    virtual int64_t DecodingBytes() const { return int64_t(Width()) * Height() * 4; }
};

struct TFileFormat {
    QString Extension; // lower case, without the dot
    QString Description;
    std::function<std::unique_ptr<TGraphic>()> Make;
};

class TPicture {
public:
    TPicture();
    ~TPicture();

    static void RegisterFileFormat(
        const QString &extension, const QString &description, std::function<std::unique_ptr<TGraphic>()> make);
    static const std::vector<TFileFormat> &FileFormats();
    // The file list mask: "*.ext" for each format in the reverse order of
    // registration, joined by ";".
    static QString FileMask();

    // Both give back the picture they replaced (null when there was none), so
    // that a caller may keep it; on a failure nothing is replaced.
    std::unique_ptr<TGraphic> LoadFromFile(const QString &path);
    // Takes a picture already loaded (off this thread, for instance) as if
    // LoadFromFile had just loaded it.
    std::unique_ptr<TGraphic> Assign(std::unique_ptr<TGraphic> graphic);
    void Clear();
    TGraphic *Graphic() const { return m_graphic.get(); }
    int Width() const;
    int Height() const;

    // Set once a failure to draw the current picture has been reported, so
    // that it is reported once, not at every repaint; cleared when the picture
    // changes.
    bool DrawFailureReported() const { return m_drawFailureReported; }
    void SetDrawFailureReported() { m_drawFailureReported = true; }

private:
    std::unique_ptr<TGraphic> m_graphic;
    bool m_drawFailureReported = false;
};

// Registers "wmf", "emf", "ico", "bmp", "jpeg", "jpg" in that order (once),
// then the kinds of PhotoKinds.h,
// and takes the JPEG kind's pixel format from the screen's depth (call it at
// program start, once the application object exists).
void RegisterStandardPictureKinds();

// Reads a whole file into memory (no file stays open). Throws EFOpenError when
// it cannot be opened, EReadError when reading it fails, EOutOfMemory for a
// file larger than MaxPictureFileBytes.
QByteArray ReadWholeFile(const QString &path);

} // namespace kelmora
