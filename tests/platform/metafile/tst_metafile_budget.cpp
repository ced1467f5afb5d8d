// Records that ask the painter for far more than the picture area can show
// play within a few seconds each (a watchdog ends the test on a hang), and
// drawings of normal scale are drawn as they were: a dashed line stays dashed.
#include "HostileMetafiles.h"

#include "platform/Errors.h"
#include "platform/metafile/Metafile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace kelmora;
using namespace kelmora::test;
using namespace kelmora::test::hostile;

namespace {

// Far beyond what any of these plays takes on a loaded machine (all are
// under a quarter of a second in a release build), far below the stalls of
// many seconds or minutes that such records can cause.
constexpr int WatchdogSeconds = 10;

// Ends the process when the guarded scope outlives the limit: a hang must
// fail the test, not stall it until ctest's own timeout.
class Watchdog {
public:
    explicit Watchdog(const QString &what) : m_what(what.toUtf8())
    {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(WatchdogSeconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "FAIL: playing \"%s\" took more than %d s\n", m_what.constData(), WatchdogSeconds);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    QByteArray m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

QImage play(const QByteArray &bytes, QSize size = QSize(625, 432))
{
    return test::PlayMetafile(bytes, size);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing %s", qPrintable(path));
    return f.readAll();
}

// Red pixels of row y between x0 and x1, and the runs of them.
struct TRowScan {
    int Red = 0;
    int Runs = 0;
};
TRowScan scanRow(const QImage &img, int y, int x0, int x1)
{
    TRowScan scan;
    bool in = false;
    for (int x = x0; x < x1; ++x) {
        const bool red = img.pixel(x, y) == qRgb(255, 0, 0);
        scan.Red += red;
        scan.Runs += red && !in;
        in = red;
    }
    return scan;
}

} // namespace

class TestMetafileBudget : public QObject {
    Q_OBJECT

private slots:
    void playsWithinBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const THostileMetafile &f : HostileMetafiles())
            QTest::newRow(qPrintable(f.Name)) << f.Bytes;
        // The fixture and the fuzz findings that stalled the player, with
        // their byte counts made whole as the fuzz target plays them.
        const QString data = QStringLiteral(KELMORA_TEST_DATA "/metafile/");
        QStringList files{QStringLiteral("bad/slow-dashed-stroke.emf")};
        for (const QString &name : QDir(data + QLatin1String("crashes")).entryList({QStringLiteral("emf-timeout-*")}))
            files << QStringLiteral("crashes/") + name;
        for (const QString &name : files)
            QTest::newRow(qPrintable(name)) << WithWholeByteCount(readFile(data + name));
    }
    void playsWithinBounds()
    {
        QFETCH(QByteArray, bytes);
        Watchdog watchdog(QString::fromLatin1(QTest::currentDataTag()));
        QElapsedTimer timer;
        timer.start();
        const QImage img = play(bytes);
        QVERIFY(!img.isNull());
        qDebug("%s: %.1f ms", QTest::currentDataTag(), timer.nsecsElapsed() / 1e6);
    }

    // Printing plays into the page: the bounds follow the target, so a
    // page-sized one is bounded too.
    void playsOnAPage()
    {
        const QByteArray fixture
            = WithWholeByteCount(readFile(QStringLiteral(KELMORA_TEST_DATA "/metafile/bad/slow-dashed-stroke.emf")));
        Watchdog watchdog(QStringLiteral("the fixture on a page"));
        QVERIFY(!play(fixture, QSize(1240, 1754)).isNull());
    }

    // A line of normal scale across the area, with dashes of the pen given
    // by its style entries (none: solid) at a mapping of window units per
    // viewport unit.
    void dashes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("dashed");
        auto line = [](qint64 window, qint64 viewport, const std::vector<quint32> &entries, bool oldPen) {
            TEmfBuilder b(QSize(625, 432));
            Map(b, window, viewport);
            if (oldPen) {
                b.Add(EMR_CREATEPEN, {1, PS_DASH, 0, 0, 0xFF});
                b.Add(EMR_SELECTOBJECT, {1});
            } else {
                SelectPen(b, 1, entries);
            }
            b.Add(EMR_MOVETOEX, {10 * window / viewport, 50 * window / viewport});
            b.Add(EMR_LINETO, {610 * window / viewport, 50 * window / viewport});
            return b.Bytes();
        };
        QTest::newRow("old dashed pen") << line(1, 1, {}, true) << true;
        QTest::newRow("user style 8 4") << line(1, 1, {8, 4}, false) << true;
        QTest::newRow("user style 3 1 1 1") << line(1, 1, {3, 1, 1, 1}, false) << true;
        QTest::newRow("user style 8 4, 4 units a pixel") << line(4, 1, {32, 16}, false) << true;
        QTest::newRow("solid") << line(1, 1, {}, false) << false;
        QTest::newRow("user style 1 1, 10 units a pixel") << line(10, 1, {1, 1}, false) << false;
        QTest::newRow("user style 0 0") << line(1, 1, {0, 0}, false) << false;
    }
    void dashes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, dashed);
        const QImage img = play(bytes);
        const TRowScan scan = scanRow(img, 50, 10, 610);
        if (dashed) {
            QVERIFY2(scan.Runs >= 25, qPrintable(QStringLiteral("%1 dashes").arg(scan.Runs)));
            QVERIFY(scan.Red > 200 && scan.Red < 560);
        } else {
            QCOMPARE(scan.Runs, 1);
            QVERIFY(scan.Red >= 599);
        }
    }

    // A line far longer than the area is cut to it first; what shows is the
    // same line, dashes included.
    void cutLineShowsTheSame()
    {
        auto line = [](qint64 from, qint64 to) {
            TEmfBuilder b(QSize(625, 432));
            SelectPen(b, 1, {8, 4});
            b.Add(EMR_MOVETOEX, {from, 50});
            b.Add(EMR_LINETO, {to, 50});
            return b.Bytes();
        };
        const QImage shortLine = play(line(0, 700));
        const QImage longLine = play(line(0, 2000000000));
        QCOMPARE(longLine.copy(0, 40, 625, 20), shortLine.copy(0, 40, 625, 20));
    }
};

QTEST_MAIN(TestMetafileBudget)
#include "tst_metafile_budget.moc"
