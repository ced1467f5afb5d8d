// Every sample, every bad file and every input the fuzzers ever crashed on is
// loaded and, if it loads, drawn: small, at its own size (capped) and
// stretched, without crashing or hanging.
#include "platform/Errors.h"
#include "platform/metafile/Metafile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace kelmora;

// Each row is one file, and it passes if the load is refused with one of two errors or every draw
// returns; the pixels are not checked.
class TestMetafileFiles : public QObject {
    Q_OBJECT

private slots:
    void loadsAndDraws_data()
    {
        QTest::addColumn<QString>("path");
        const QString root = QStringLiteral(KELMORA_TEST_DATA "/metafile");
        for (const QString &folder : {QString(), QStringLiteral("/bad"), QStringLiteral("/crashes")}) {
            const QDir dir(root + folder);
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                // Notes and drawings kept beside the inputs get no row.
                if (name.endsWith(QLatin1String(".md")) || name.endsWith(QLatin1String(".svg")))
                    continue;
                // Dropping the folder's leading slash gives tags like "bad/random.bin"; a file in
                // the root folder gets "/chart.emf".
                QTest::newRow(qPrintable(folder.mid(1) + QLatin1Char('/') + name)) << dir.filePath(name);
            }
        }
    }
    void loadsAndDraws()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        TMetafile mf;
        try {
            mf.LoadFromBytes(f.readAll());
        } catch (const EInvalidGraphic &) {
            // A refusal ends the row as passed; an exception of a type not caught here fails it.
            return;
        } catch (const EReadError &) {
            return;
        }
        QVERIFY(mf.Width() >= 0 && mf.Height() >= 0);
        // A side of 0 would make a null image, which cannot be painted on. Each side is capped
        // separately, so 5717 x 3779 becomes 1024 x 1024.
        const QSize own(std::clamp(mf.Width(), 1, 1024), std::clamp(mf.Height(), 1, 1024));
        for (const QSize size : {QSize(64, 48), own, QSize(625, 432)}) {
            QImage img(size, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            mf.Draw(p, img.rect());
        }
    }
};

QTEST_MAIN(TestMetafileFiles)
#include "tst_metafile_files.moc"
