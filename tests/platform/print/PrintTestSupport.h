// Shared by the print tests that talk to the private CUPS server started by
// scripts/cups/start.sh (the ctest fixture): the server's folder, its jobs,
// the PDF pages its cups-pdf queue writes, and a picture kind made in code.
#pragma once

#include "platform/picture/Picture.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace kelmora::test {

// A picture kind for the tests, ".fill": the file holds its width and height
// as text ("700 300"); it fills the rectangle it is drawn into with red. Any
// size, zero or huge, costs a few bytes.
class FilledGraphic : public TGraphic {
public:
    void LoadFromBytes(const QByteArray &data) override
    {
        const QList<QByteArray> sizes = data.simplified().split(' ');
        if (sizes.size() != 2)
            throw EInvalidGraphic(QStringLiteral("not a fill picture"));
        m_w = sizes[0].toInt();
        m_h = sizes[1].toInt();
    }
    int Width() const override { return m_w; }
    int Height() const override { return m_h; }
    void Draw(QPainter &painter, const QRect &rect) override { painter.fillRect(rect, Qt::red); }

private:
    int m_w = 0;
    int m_h = 0;
};

inline void RegisterFillKind()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TPicture::RegisterFileFormat(
        QStringLiteral("fill"), QStringLiteral("Test fills"), [] { return std::make_unique<FilledGraphic>(); });
}

// Writes a ".fill" picture of w x h into folder; returns its path.
inline QString WriteFill(const QString &folder, int w, int h)
{
    const QString path = QStringLiteral("%1/%2x%3.fill").arg(folder).arg(w).arg(h);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(w) + ' ' + QByteArray::number(h));
    return path;
}

// The server's folder (KELMORA_CUPS_DIR, set by the test's registration).
inline QString CupsDir()
{
    return qEnvironmentVariable("KELMORA_CUPS_DIR");
}

inline QString PdfDir()
{
    return CupsDir() + QStringLiteral("/pdf");
}

inline QStringList PdfFiles()
{
    QStringList files;
    for (const QString &name : QDir(PdfDir()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        files << PdfDir() + QLatin1Char('/') + name;
    return files;
}

inline void ClearPdfFiles()
{
    for (const QString &f : PdfFiles())
        QFile::remove(f);
}

// lpstat's lines for the server's jobs: the unfinished ones, or all of them.
inline QStringList Jobs(bool all)
{
    QProcess p;
    QStringList args;
    if (all)
        args << QStringLiteral("-W") << QStringLiteral("all");
    args << QStringLiteral("-o");
    p.start(QStringLiteral("lpstat"), args);
    if (!p.waitForFinished(10000))
        return {QStringLiteral("lpstat did not answer")};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits (at most timeoutMs) until every job is done and exactly one PDF page
// file has been written; returns it, or an empty text.
inline QString WaitForPdf(int timeoutMs = 60000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QStringList files = PdfFiles();
        if (files.size() == 1 && Jobs(false).isEmpty())
            return files.first();
        QTest::qWait(100);
    }
    return {};
}

// The last lines of the server's and cups-pdf's logs, to tell why no page came.
inline QByteArray ServerLog()
{
    QByteArray text;
    const QDir logs(CupsDir() + QStringLiteral("/log"));
    for (const QString &name :
        logs.entryList({QStringLiteral("error_log"), QStringLiteral("cups-pdf*")}, QDir::Files)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += "--- " + name.toLocal8Bit() + "\n" + f.readAll().right(2000) + "\n";
    }
    return text;
}

// The PDF's first page as pixels at dpi per inch; with a crop, only that part
// of the page (in pixels at dpi).
inline QImage RenderPdf(const QString &pdf, int dpi, const QRect &crop = QRect())
{
    const QString prefix = CupsDir() + QStringLiteral("/page");
    QFile::remove(prefix + QStringLiteral(".ppm"));
    QStringList args{QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QStringLiteral("1"),
        QStringLiteral("-singlefile")};
    if (crop.isValid())
        args << QStringLiteral("-x") << QString::number(crop.x()) << QStringLiteral("-y") << QString::number(crop.y())
             << QStringLiteral("-W") << QString::number(crop.width()) << QStringLiteral("-H")
             << QString::number(crop.height());
    args << pdf << prefix;
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(prefix + QStringLiteral(".ppm"));
}

// The bounding box of the pixels that are not (nearly) white.
inline QRect InkBox(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(line[x]) < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The printed picture's rectangle, in device pixels at dpi, told by its two
// corners: each rendered at full resolution in a small window around where
// the corner is expected (a whole page at a printer's resolution is too large
// to render).
inline QRect PrintedRect(const QString &pdf, int dpi, const QRect &expected)
{
    const int m = 64;
    const QRect nearTopLeft(
        QPoint(std::max(0, expected.left() - m), std::max(0, expected.top() - m)), QSize(2 * m, 2 * m));
    const QRect nearBottomRight(expected.bottomRight() - QPoint(m, m), QSize(2 * m, 2 * m));
    const QRect a = InkBox(RenderPdf(pdf, dpi, nearTopLeft));
    const QRect b = InkBox(RenderPdf(pdf, dpi, nearBottomRight));
    if (a.isNull() || b.isNull())
        return {};
    return QRect(a.topLeft() + nearTopLeft.topLeft(), b.bottomRight() + nearBottomRight.topLeft());
}

} // namespace kelmora::test
