// Draws each metafile sample that has a reference render at that render's size and writes
// "ours | reference" pictures into docs/metafile/, so a reader can compare
// the player with independent renderers by eye.
#include "platform/metafile/Metafile.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

// Walks the EMF and WMF files directly inside the data folder, plays each one onto a white image
// and pastes that beside the stored PNG. One picture a sample is saved in the folder given as the
// first argument, or in the built-in one. A sample that can't be opened, loaded or matched to a
// reference is passed over and the run goes on.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QDir data(QStringLiteral(KELMORA_METAFILE_DATA));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KELMORA_METAFILE_DOCS);
    QDir().mkpath(out);
    const QStringList samples = data.entryList({QStringLiteral("*.emf"), QStringLiteral("*.wmf")}, QDir::Files);
    for (const QString &name : samples) {
        QFile f(data.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        kelmora::TMetafile mf;
        try {
            mf.LoadFromBytes(f.readAll());
        } catch (const std::exception &e) {
            std::printf("%s: %s\n", qPrintable(name), e.what());
            continue;
        }
        // The sample's extension stays in the reference's name, chart.emf going with
        // reference/chart.emf.png, so an EMF and a WMF of one base name don't collide.
        const QImage ref(data.filePath(QStringLiteral("reference/%1.png").arg(name)));
        if (ref.isNull())
            continue;
        const QSize size = ref.size();
        QImage ours(size, QImage::Format_RGB32);
        ours.fill(Qt::white);
        {
            QPainter p(&ours);
            mf.Draw(p, QRect(QPoint(0, 0), size));
        }
        const int gap = 8;
        // A render 625 wide gives a picture 1258 wide, with the reference starting at 633.
        QImage both(size.width() * 2 + gap, size.height(), QImage::Format_RGB32);
        both.fill(QColor(128, 128, 128));
        {
            QPainter p(&both);
            p.drawImage(0, 0, ours);
            p.drawImage(size.width() + gap, 0, ref);
        }
        const QString target = QDir(out).filePath(name + QStringLiteral(".png"));
        both.save(target);
        std::printf("%s: %d x %d -> %s\n", qPrintable(name), mf.Width(), mf.Height(), qPrintable(target));
    }
    return 0;
}
