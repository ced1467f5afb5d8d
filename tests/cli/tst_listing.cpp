// The listing's own test of UTF-8 (the listing runs without Qt) against Qt's,
// which the rest of the program uses: every string of one to three bytes,
// and four-byte strings of every first byte that can begin a long sequence.
#include "cli/Listing.h"

#include <QByteArrayView>
#include <QTest>

using kelmora::cli::IsUtf8;

class TestListing : public QObject {
    Q_OBJECT

private slots:
    void utf8AsQtHasIt_data();
    void utf8AsQtHasIt();
};

void TestListing::utf8AsQtHasIt_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("alone") << QByteArray() << QByteArray();
    // Past eight ASCII bytes, which are looked at together.
    QTest::newRow("between ASCII") << QByteArray("plain text") << QByteArray("x");
}

void TestListing::utf8AsQtHasIt()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    char s[64];
    std::memcpy(s, before.constData(), size_t(before.size()));
    const size_t at = size_t(before.size());
    int differ = 0;
    auto check = [&](size_t n) {
        std::memcpy(s + at + n, after.constData(), size_t(after.size()));
        const size_t size = at + n + size_t(after.size());
        if (IsUtf8(s, size) != QByteArrayView(s, qsizetype(size)).isValidUtf8() && ++differ < 5)
            qWarning("differs from Qt: %s", QByteArray(s, qsizetype(size)).toHex().constData());
    };
    for (size_t n = 1; n <= 3; ++n)
        for (uint32_t v = 0; v < (1u << (8 * n)); ++v) {
            for (size_t k = 0; k < n; ++k)
                s[at + k] = char(v >> (8 * k));
            check(n);
        }
    // Four bytes: the last three around the range of continuation bytes.
    for (int first = 0xE0; first <= 0xFF; ++first)
        for (int b1 = 0x78; b1 < 0xC8; ++b1)
            for (int b2 = 0x78; b2 < 0xC8; ++b2)
                for (int b3 = 0x78; b3 < 0xC8; ++b3) {
                    s[at] = char(first);
                    s[at + 1] = char(b1);
                    s[at + 2] = char(b2);
                    s[at + 3] = char(b3);
                    check(4);
                }
    QCOMPARE(differ, 0);
}

QTEST_GUILESS_MAIN(TestListing)
#include "tst_listing.moc"
