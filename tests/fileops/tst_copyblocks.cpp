// How the bytes of a copy move: through the kernel where it copies in place,
// in blocks where it refuses, and every way the kernel's copy can stop short
// caught, with no partial file left.
#include "../support/InjectedFault.h"
#include "FileOpsFixtures.h"

#include "fileops/CopyBlocks.h"
#include "platform/FileIO.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <optional>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// A kernel copy that behaves as told: refuses with an error at its
// failAt-th call (counted from 1; 0: never), or returns 0 there (an early
// end), or reports a whole chunk while copying one byte less (a lie).
struct KernelCopy {
    enum Mode { Refuse, EarlyEnd, Lie };
    static inline Mode mode = Refuse;
    static inline int failAt = 0;
    static inline int err = 0;
    static inline int calls = 0;
    static inline int reads = 0;
    static inline size_t chunk = 0; // bytes per call, 0: what was asked

    static ssize_t copy(int in, int out, size_t count)
    {
        ++calls;
        if (chunk)
            count = std::min(count, chunk);
        if (calls == failAt) {
            if (mode == EarlyEnd)
                return 0;
            if (mode == Refuse) {
                errno = err;
                return -1;
            }
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, count - 1, 0);
            return n < 0 ? n : n + 1;
        }
        return ::copy_file_range(in, nullptr, out, nullptr, count, 0);
    }
    static ssize_t read(int fd, void *buf, size_t count)
    {
        ++reads;
        return ::read(fd, buf, count);
    }
};

} // namespace

class CopyBlocksTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::optional<InjectedFault> m_seam;
    QString path(const char *name) const { return m_tmp->path() + QLatin1Char('/') + QLatin1String(name); }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        KernelCopy::calls = KernelCopy::reads = KernelCopy::failAt = KernelCopy::err = 0;
        KernelCopy::chunk = 0;
        m_seam.emplace();
        m_seam->Calls().copy_file_range = KernelCopy::copy;
        m_seam->Calls().read = KernelCopy::read;
    }
    void cleanup()
    {
        m_seam.reset();
        m_tmp.reset();
    }

    // The copy is whole whether the kernel copies, refuses at once (then the
    // blocks do everything) or refuses half-way (the blocks go on from there).
    void copiesWhole_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<int>("err");
        QTest::addColumn<bool>("blocks"); // the block loop moved bytes
        QTest::newRow("kernel copies") << int(KernelCopy::Refuse) << 0 << 0 << false;
        QTest::newRow("other file system (EXDEV)") << int(KernelCopy::Refuse) << 1 << EXDEV << true;
        QTest::newRow("not supported (EOPNOTSUPP)") << int(KernelCopy::Refuse) << 1 << EOPNOTSUPP << true;
        QTest::newRow("old kernel (ENOSYS)") << int(KernelCopy::Refuse) << 1 << ENOSYS << true;
        QTest::newRow("refused (EINVAL)") << int(KernelCopy::Refuse) << 1 << EINVAL << true;
        QTest::newRow("refused half-way") << int(KernelCopy::Refuse) << 3 << EXDEV << true;
        QTest::newRow("early end half-way") << int(KernelCopy::EarlyEnd) << 2 << 0 << true;
    }
    void copiesWhole()
    {
        QFETCH(int, mode);
        QFETCH(int, failAt);
        QFETCH(int, err);
        QFETCH(bool, blocks);
        KernelCopy::mode = KernelCopy::Mode(mode);
        KernelCopy::failAt = failAt;
        KernelCopy::err = err;
        KernelCopy::chunk = 1000 * 1000; // several calls for one file
        const QByteArray bytes = Pattern(3 * kCopyBlockSize + 17);
        QVERIFY(WriteBytes(path("a.jpg"), bytes));
        QVERIFY(CopyFileBlocks(path("a.jpg"), path("b.jpg"), TReadOpenMode::ReadWrite));
        QCOMPARE(ReadBytes(path("b.jpg")), bytes);
        QVERIFY(KernelCopy::calls >= 1);
        // Without a refusal no byte goes through this process: the only read
        // is the one that finds the end.
        QCOMPARE(KernelCopy::reads > 1, blocks);
    }

    // A kernel copy that fails, or that says it copied more than the
    // destination holds, fails the copy; the partial destination goes.
    void stopsShort_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("disk full") << int(KernelCopy::Refuse) << ENOSPC << QStringLiteral("Disk full");
        QTest::newRow("quota") << int(KernelCopy::Refuse) << EDQUOT << QStringLiteral("Disk full");
        QTest::newRow("medium fails") << int(KernelCopy::Refuse) << EIO << QStringLiteral("I/O error 1117");
        QTest::newRow("short copy reported whole") << int(KernelCopy::Lie) << 0 << QStringLiteral("Disk full");
    }
    void stopsShort()
    {
        QFETCH(int, mode);
        QFETCH(int, err);
        QFETCH(QString, message);
        KernelCopy::mode = KernelCopy::Mode(mode);
        KernelCopy::failAt = 2;
        KernelCopy::err = err;
        KernelCopy::chunk = 4096;
        const QByteArray bytes = Pattern(5 * 4096 + 3);
        QVERIFY(WriteBytes(path("a.jpg"), bytes));
        const int openBefore = OpenFileCount();
        try {
            CopyFileBlocks(path("a.jpg"), path("b.jpg"), TReadOpenMode::ReadWrite);
            QFAIL("no I/O error");
        } catch (const EInOutError &e) {
            QCOMPARE(e.Message(), message);
        }
        QCOMPARE(OpenFileCount(), openBefore);
        QVERIFY(!QFile::exists(path("b.jpg")));
        QCOMPARE(ReadBytes(path("a.jpg")), bytes);
    }
};

QTEST_GUILESS_MAIN(CopyBlocksTest)
#include "tst_copyblocks.moc"
