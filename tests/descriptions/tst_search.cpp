// The description search without a window: the a-to-z upper-case rule, the
// substring match, and the scan over a table.
#include "descriptions/Search.h"
#include "platform/AnsiText.h"

#include <QTest>

using namespace kelmora;

namespace {

TShortString stored(const QByteArray &bytes)
{
    TShortString s;
    s.Assign(bytes);
    return s;
}

TDescRecord record(const QString &name, const QString &description)
{
    TDescRecord r;
    r.FileName.Assign(ToAnsi(name, 255));
    r.Description.Assign(ToAnsi(description, 255));
    return r;
}

} // namespace

class SearchTest : public QObject {
    Q_OBJECT
private slots:
    void contains_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("description"); // the stored bytes
        QTest::addColumn<bool>("found");

        auto row = [](const char *name, const QString &text, const QByteArray &bytes, bool found) {
            QTest::newRow(name) << text << bytes << found;
        };
        const QByteArray sunset = ToAnsi(QStringLiteral("Sunset at the BEACH"));
        row("small letters find capitals", QStringLiteral("beach"), sunset, true);
        row("small letters find mixed case", QStringLiteral("sunset"), sunset, true);
        row("capitals find small letters", QStringLiteral("AT THE"), sunset, true);
        row("piece of a word", QStringLiteral("nse"), sunset, true);
        row("not contained", QStringLiteral("sunrise"), sunset, false);
        row("whole description", QStringLiteral("sunset at the beach"), sunset, true);
        row("longer than the description", QStringLiteral("sunset at the beach!"), sunset, false);
        row("empty text", QString(), sunset, false);
        row("empty text, empty description", QString(), QByteArray(), false);
        row("empty description", QStringLiteral("a"), QByteArray(), false);
        row("blank", QStringLiteral(" "), sunset, true);

        // Only a to z fold; every other letter matches in its own case.
        const QByteArray cafe = ToAnsi(QStringLiteral("Café"));
        QCOMPARE(cafe.size(), 4); // Windows-1252
        row("é finds é", QStringLiteral("é"), cafe, true);
        row("É does not find é", QStringLiteral("É"), cafe, false);
        row("CAFé finds Café", QStringLiteral("CAFé"), cafe, true);
        row("CAFÉ does not find Café", QStringLiteral("CAFÉ"), cafe, false);
        row("ß in its own case", QStringLiteral("ß"), ToAnsi(QStringLiteral("Straße")), true);
        row("€ in Windows-1252", QStringLiteral("€"), ToAnsi(QStringLiteral("5 €")), true);

        // A description that Windows-1252 cannot hold is stored as UTF-8; the
        // same letters are found in it.
        const QByteArray mixed = ToAnsi(QStringLiteral("Café in 東京"));
        QCOMPARE(mixed, QStringLiteral("Café in 東京").toUtf8());
        row("é in a UTF-8 description", QStringLiteral("é"), mixed, true);
        row("CAFé in a UTF-8 description", QStringLiteral("CAFé"), mixed, true);
        row("É not in a UTF-8 description", QStringLiteral("É"), mixed, false);
        row("東京 in a UTF-8 description", QStringLiteral("東京"), mixed, true);
        row("東京 in a Windows-1252 description", QStringLiteral("東京"), cafe, false);
        // The byte of "é" in Windows-1252 (E9) opens the UTF-8 form of "開":
        // no false hit on a piece of a character.
        row("é not inside 開", QStringLiteral("é"), QStringLiteral("開").toUtf8(), false);
        // Bytes that are valid UTF-8 read back as UTF-8; invalid ones as
        // Windows-1252, where "東" is not to be found.
        QByteArray notUtf8 = QStringLiteral("東京").toUtf8() + '\xFF';
        row("東 not in Windows-1252 bytes", QStringLiteral("東"), notUtf8, false);
        row("ÿ in Windows-1252 bytes", QStringLiteral("ÿ"), notUtf8, true);

        // Control characters are bytes like any other.
        row("tab", QStringLiteral("\t"), ToAnsi(QStringLiteral("a\tb")), true);
        row("line break", QStringLiteral("one\r\ntwo"), ToAnsi(QStringLiteral("ONE\r\nTWO")), true);
        row("NUL", QString(QChar(0)), QByteArray("a\0b", 3), true);
        row("10,000 characters", QString(10000, QLatin1Char('a')), QByteArray(255, 'A'), false);
        row("255 characters", QString(255, QLatin1Char('a')), QByteArray(255, 'A'), true);

        // Long texts are folded sixteen bytes at a time: a key across the
        // pieces, and the bytes beside "a" and "z" ("`", "{") and those with
        // the case bit above 127 ("á", "Á"), which do not fold, in every place.
        const QByteArray dots(29, '.');
        row("across sixteen bytes", QStringLiteral("HARBOUR AT DUSK"),
            ToAnsi(QStringLiteral("a long walk by the harbour at dusk")), true);
        row("last letter of the text", QStringLiteral("Z"), dots + 'z', true);
        for (int at : {3, 15, 16, 17, 28}) {
            QByteArray around = dots;
            around[at] = '{';
            QTest::addRow("{ is not [ at %d", at) << QStringLiteral("[") << around << false;
            around[at] = '`';
            QTest::addRow("` is not @ at %d", at) << QStringLiteral("@") << around << false;
            around[at] = '\xE1'; // á in Windows-1252
            QTest::addRow("á is not Á at %d", at) << QStringLiteral("Á") << around << false;
            QTest::addRow("á finds á at %d", at) << QStringLiteral("á") << around << true;
            around[at] = 'q';
            QTest::addRow("q finds Q at %d", at) << QStringLiteral("Q") << around << true;
        }
    }
    void contains()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, description);
        QFETCH(bool, found);
        QCOMPARE(DescriptionContains(stored(description), MakeSearchKey(text)), found);
    }

    void keyIsTheStoredForm()
    {
        QCOMPARE(MakeSearchKey(QStringLiteral("Café")).Ansi, QByteArray("CAF\xE9"));
        QCOMPARE(MakeSearchKey(QStringLiteral("東京")).Ansi, QStringLiteral("東京").toUtf8());
        QVERIFY(MakeSearchKey(QString()).Empty());
    }

    void bytesBehindTheLengthAreNotSearched()
    {
        TShortString s;
        s.Assign("abcdef");
        s.Assign("abc"); // "def" stays behind the length
        QVERIFY(!DescriptionContains(s, MakeSearchKey(QStringLiteral("cde"))));
        QVERIFY(!DescriptionContains(s, MakeSearchKey(QStringLiteral("def"))));
        QVERIFY(DescriptionContains(s, MakeSearchKey(QStringLiteral("abc"))));
    }

    void scan_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("found");
        QTest::newRow("first of several") << "dog" << 0 << 1;
        QTest::newRow("from a hit") << "dog" << 1 << 1;
        QTest::newRow("after a hit") << "dog" << 2 << 3;
        QTest::newRow("after the last hit") << "dog" << 4 << -1;
        QTest::newRow("from the end") << "dog" << 5 << -1;
        QTest::newRow("beyond the end") << "dog" << 99 << -1;
        QTest::newRow("from below 0") << "dog" << -3 << 1;
        QTest::newRow("file names are not searched") << "jpg" << 0 << -1;
        QTest::newRow("name only") << "cat" << 0 << -1;
        QTest::newRow("empty text") << "" << 0 << -1;
    }
    void scan()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, found);
        const std::vector<TDescRecord> records = {
            record(QStringLiteral("cat.jpg"), QStringLiteral("a bird")),
            record(QStringLiteral("b.jpg"), QStringLiteral("DOG")),
            record(QStringLiteral("c.jpg"), QString()),
            record(QStringLiteral("d.jpg"), QStringLiteral("hot dogs")),
            record(QStringLiteral("e.jpg"), QStringLiteral("fish")),
        };
        QCOMPARE(FindDescription(records, from, MakeSearchKey(text)), found);
    }

    void emptyTable() { QCOMPARE(FindDescription({}, 0, MakeSearchKey(QStringLiteral("a"))), -1); }
};

QTEST_APPLESS_MAIN(SearchTest)
#include "tst_search.moc"
