// The Copy and Move commands through the real windows: the destination
// dialog, the overwrite policy, the progress display, the summary and the
// delete step of a move.
#include "../support/ChildTest.h"
#include "CopyMoveFixture.h"

#include <QSignalSpy>

using namespace kelmora;
using namespace kelmora::test;

namespace {

using Answer = DialogScript::Answer;

// Counts the showings of a widget while it lives.
class ShowCounter : public QObject {
public:
    // The counter starts at zero when it is made, so showings before that are not in it. Qt drops
    // a destroyed filter from the widget, so a counter on the stack may go before the widget does.
    explicit ShowCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++count;
        // False passes the event on to the widget, so counting does not change what the widget
        // does; true would swallow each event, the showing included.
        return false;
    }
};

} // namespace

// QTest::addColumn and QFETCH carry values of these two types, which Qt only allows for declared
// metatypes. The macro has to stand at global scope, so it comes after the unnamed namespace is
// closed.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(QList<Answer>)

class CopyMoveTest : public QObject {
    Q_OBJECT
    CopyMoveFixture fx;

    // The destination's copy of name still holds what the test put there.
    bool kept(const QString &name) const { return ReadBytes(fx.at(name)) == "old " + name.toLatin1(); }
    // Reads the source at the time of the call, so it is of use only while the source still
    // exists. overwritePolicy, whose moves delete sources, compares with bytes it saved beforehand
    // instead.
    bool copied(const QString &name) const { return ReadBytes(fx.at(name)) == ReadBytes(fx.pic(name)); }

private slots:
    // Each test gets a fresh world with the program already running in it. make() has to come
    // before run(), and the check of the list fixes the starting point that the later comparisons
    // of fx.listed() rely on.
    void init()
    {
        QVERIFY(fx.make());
        QVERIFY(fx.run());
        QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    }
    void cleanup() { fx.stop(); }

    // Every row of the overwrite policy, asked through Form3 for several
    // selected files and through a message dialog for one; each row once as a
    // copy and once as a move, whose delete step takes only the copied files.
    void overwritePolicy_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QList<Answer>>("answers"); // after OK in Form2
        QTest::addColumn<QStringList>("asked"); // FN of each Form3 showing, or "box"
        // Names from "existing" whose old bytes must be gone afterwards. An existing name that is
        // missing here must keep its "old ..." content.
        QTest::addColumn<QStringList>("replaced");
        // Files copied in all: the selected names that did not exist plus the replaced ones. With
        // a and c existing and "replace none", only b is copied, so the count is 1.
        QTest::addColumn<int>("count");
        struct Row {
            const char *name;
            QStringList selected, existing;
            QList<Answer> answers;
            QStringList asked, replaced;
            int count;
        };
        const QStringList abc{"a.bmp", "b.bmp", "c.bmp"};
        using D = DialogScript;
        // Each question takes the next answer of its row. In "1 replace that file", a and b get 1
        // and are replaced, c gets 2 and is kept, which gives a count of 2. Choices 3 and 4 settle
        // the remaining files as well, so those rows hold no answer after them.
        const QList<Row> rows{
            {"nothing exists: no question", abc, {}, {}, {}, {}, 3},
            {"1 replace that file, asked again", abc, abc, {D::Choose(1), D::Choose(1), D::Choose(2)}, abc,
                {"a.bmp", "b.bmp"}, 2},
            {"2 skip this file, asked again", abc, abc, {D::Choose(2), D::Choose(2), D::Choose(1)}, abc, {"c.bmp"}, 1},
            {"3 replace all, asked once", abc, abc, {D::Choose(3)}, {"a.bmp"}, abc, 3},
            {"skip, then replace all", abc, abc, {D::Choose(2), D::Choose(3)}, {"a.bmp", "b.bmp"}, {"b.bmp", "c.bmp"},
                2},
            {"4 replace none, missing files still copied", abc, {"a.bmp", "c.bmp"}, {D::Choose(4)}, {"a.bmp"}, {}, 1},
            {"4 replace none, nothing copied", {"a.bmp", "c.bmp"}, {"a.bmp", "c.bmp"}, {D::Choose(4)}, {"a.bmp"}, {},
                0},
            {"close box of Form3 asks again", {"a.bmp", "b.bmp"}, {"a.bmp"},
                {D::CloseBox(), D::CloseBox(), D::Choose(1)}, {"a.bmp", "a.bmp", "a.bmp"}, {"a.bmp"}, 2},
            {"one file, Yes", {"b.bmp"}, {"b.bmp"}, {D::Press(QMessageBox::Yes)}, {"box"}, {"b.bmp"}, 1},
            {"one file, No", {"b.bmp"}, {"b.bmp"}, {D::Press(QMessageBox::No)}, {"box"}, {}, 0},
        };
        // Ten rows give twenty tests. The values are streamed in the order of the addColumn calls
        // above, so a new column needs its place in both lists and in Row.
        for (const bool move : {false, true})
            for (const Row &r : rows)
                QTest::addRow("%s: %s", move ? "move" : "copy", r.name)
                    << move << r.selected << r.existing << r.answers << r.asked << r.replaced << r.count;
    }
    void overwritePolicy()
    {
        QFETCH(bool, move);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, existing);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, replaced);
        QFETCH(int, count);
        // The planted bytes contain the file's own name, so kept() can tell an untouched file from
        // a replaced one and from another file's content.
        for (const QString &name : existing)
            QVERIFY(WriteBytes(fx.at(name), "old " + name.toLatin1()));
        fx.select(selected);
        // Saved before the command runs, because a move deletes the copied sources and leaves
        // nothing to compare the destination with.
        QHash<QString, QByteArray> sources;
        for (const QString &name : selected)
            sources.insert(name, ReadBytes(fx.pic(name)));

        // All answers are queued before the command starts, since it returns only when its dialogs
        // have been dealt with. Their order is the order of the dialogs: destination, overwrite
        // questions, summary, then the delete question of a move.
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest));
        for (const Answer &a : answers)
            script.then(a);
        // Answers the summary, which comes up even when the count is 0.
        script.then(DialogScript::Press(QMessageBox::Ok));
        // The delete step of a move asks about the copied files only, and not
        // at all when none was copied.
        if (move && count > 0)
            script.then(DialogScript::Press(QMessageBox::Yes));
        if (move)
            fx.move();
        else
            fx.copy();
        // Both halves are needed: the first fails when an expected dialog did not appear, the
        // second when one appeared that no answer was queued for. The trace tells which.
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));

        // Works out the copied names from "selected", "existing" and "replaced" and holds the
        // result against the row's own count. For "skip, then replace all", a exists and is not
        // replaced, so b and c remain and the count is 2.
        QStringList copiedNames;
        for (const QString &name : selected)
            if (!existing.contains(name) || replaced.contains(name))
                copiedNames << name;
        QCOMPARE(copiedNames.size(), count);
        if (move) {
            // The last showing is the delete question only if something was copied. With a count
            // of 0 it is the summary, which is what the last branch below checks for.
            const QString question = script.shown().last().text;
            // The delete question has two forms: a number for several files, the full source path
            // for a single one.
            if (count > 1)
                QCOMPARE(question, QStringLiteral("Are you sure you wish to delete %1 files?").arg(count));
            else if (count == 1)
                QCOMPARE(question,
                    QStringLiteral("Are you sure you wish to delete ") + fx.pic(copiedNames.first())
                        + QLatin1Char('?'));
            else
                QVERIFY(question.endsWith(QLatin1String(" files were copied.")));
            // What was not copied stays, with its description.
            QStringList left{"a.bmp", "b.bmp", "c.bmp"};
            for (const QString &name : copiedNames)
                left.removeAll(name);
            // The picture list must have dropped the moved files by itself; the loops after it
            // check the same on disk.
            QCOMPARE(fx.listed(), left);
            for (const QString &name : left)
                QVERIFY2(QFile::exists(fx.pic(name)), qPrintable(name));
            for (const QString &name : copiedNames)
                QVERIFY2(!QFile::exists(fx.pic(name)), qPrintable(name));
            if (left.contains("b.bmp"))
                QCOMPARE(KmdDescription(fx.pics, "b.bmp"), QByteArray("Beta"));
        }

        // Rebuilds the sequence of overwrite questions from what was shown. Form2, the summary and
        // the delete question match neither branch and are passed over.
        QStringList seen;
        for (const Showing &s : script.shown()) {
            if (s.kind == QLatin1String("Form3")) {
                QCOMPARE(s.title, QStringLiteral("Warning: Source file exists on destination directory"));
                // Cuts the destination folder and one separator off the path, leaving the bare
                // name. The comparison that follows puts the path together again, so a different
                // folder in the dialog would fail there.
                seen << s.text.mid(fx.dest.size() + 1);
                QCOMPARE(s.text, fx.at(seen.last()));
            } else if (s.kind == QLatin1String("box") && s.text.startsWith(QLatin1String("Replace file "))) {
                // The box for a single file gives only the name, whereas Form3 gives the whole
                // destination path.
                QCOMPARE(s.text, QStringLiteral("Replace file ") + selected.first() + QLatin1Char('?'));
                QCOMPARE(s.title, QStringLiteral("Confirm"));
                seen << QStringLiteral("box");
            }
        }
        // Compares order and repetitions too: after two uses of the close box, a.bmp must have
        // been asked about three times in a row.
        QCOMPARE(seen, asked);
        QCOMPARE(SummaryCount(script), count);
        // The summary is the last showing, except in a move that copied something, where the
        // delete question follows it. With Form2, Form3, summary and delete question shown, the
        // size is 4 and the index 4 - 2 = 2.
        const Showing summary = script.shown().at(script.shown().size() - (move && count > 0 ? 2 : 1));
        // These are states recorded while the summary was on screen: the label and the bar are
        // still up at that point and are hidden only afterwards, as checked further down.
        QVERIFY(summary.labelVisible && summary.barVisible);
        QCOMPARE(summary.barValue, count);
        // The maximum is the number of selected files, not of copied ones, and skipped files do
        // not advance the bar. One copy out of three selected files leaves it at 1 of 3.
        QCOMPARE(summary.barMaximum, int(selected.size()));
        // A selected file that was not copied must have existed before, so kept() has planted
        // bytes to look for.
        for (const QString &name : selected) {
            if (copiedNames.contains(name))
                QVERIFY2(ReadBytes(fx.at(name)) == sources.value(name), qPrintable(name));
            else
                QVERIFY2(kept(name), qPrintable(name));
        }
        QVERIFY(!fx.form()->Label2->isVisible());
        QVERIFY(!fx.form()->ProgressBar1->isVisible());
        // Sources are untouched by a copy.
        if (!move)
            QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    }

    // A move after "No" to the only file: nothing was copied, so nothing is
    // asked and the source and its record stay.
    void moveKeepsSkippedFile()
    {
        QVERIFY(WriteBytes(fx.at("b.bmp"), "old b.bmp"));
        fx.select({"b.bmp"});
        DialogScript script(fx.state());
        // There is no fourth answer, so a delete question would count as unexpected and fail the
        // check after the move.
        script.then(DialogScript::Ok(fx.dest))
            .then(DialogScript::Press(QMessageBox::No))
            .then(DialogScript::Press(QMessageBox::Ok));
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(SummaryCount(script), 0);
        QVERIFY(script.shown().last().text.endsWith(QLatin1String(" files were copied.")));
        QVERIFY(QFile::exists(fx.pic("b.bmp")));
        QCOMPARE(KmdDescription(fx.pics, "b.bmp"), QByteArray("Beta"));
        QVERIFY(kept("b.bmp"));
        QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
        // The command leaves nothing selected, even though the only selected file was skipped and
        // is still in the list.
        QCOMPARE(fx.form()->FLB->SelCount(), 0);
    }

    // Cancel, and the close box that means Cancel: nothing copied, nothing
    // remembered, nothing deleted; the summary still says 0.
    void cancelled_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("okBefore"); // a copy answered OK ran first
        QTest::newRow("copy, Cancel") << false << DialogScript::Cancel() << false;
        QTest::newRow("move, Cancel") << true << DialogScript::Cancel() << false;
        QTest::newRow("copy, close box") << false << DialogScript::CloseBox() << false;
        QTest::newRow("move, close box after an OK") << true << DialogScript::CloseBox() << true;
        // An Answer can be any callable that takes the dialog's widget, so a key press needs no
        // helper of its own in DialogScript.
        QTest::newRow("copy, Escape after an OK")
            << false << Answer([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }) << true;
    }
    void cancelled()
    {
        QFETCH(bool, move);
        QFETCH(Answer, answer);
        QFETCH(bool, okBefore);
        // A second destination, apart from fx.dest, for the copy that runs first. It makes the
        // remembered folder a known one that the cancelled command could spoil.
        const QString other = fx.tmp->path() + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(other));
        if (okBefore) {
            // Uses c.bmp because the cancelled command selects a and b: neither of those may turn
            // up in either folder at the end.
            fx.select({"c.bmp"});
            // This script lives only inside the block, so it is gone before the script for the
            // cancelled command is made.
            DialogScript first(fx.state());
            first.then(DialogScript::Ok(other)).then(DialogScript::Press(QMessageBox::Ok));
            fx.copy();
            QCOMPARE(SummaryCount(first), 1);
            // The flag is down after an OK, so finding it up at the end shows that the cancelled
            // command raised it.
            QVERIFY(!fx.state().DestCancelled);
        }
        // Read after the optional first copy, so in those rows it is the folder that copy stored,
        // and the cancelled command must leave it alone.
        const QString remembered = fx.iniDest();
        fx.select({"a.bmp", "b.bmp"});
        // Made after the first copy, whose own showings would be counted otherwise. A counter also
        // catches a label or bar that was shown and hidden again within the command, which
        // isVisible() afterwards would miss.
        ShowCounter label(fx.form()->Label2);
        ShowCounter bar(fx.form()->ProgressBar1);
        DialogScript script(fx.state());
        script.then(answer).then(DialogScript::Press(QMessageBox::Ok));
        if (move)
            fx.move();
        else
            fx.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        // Exactly two showings, the destination dialog and the summary: no overwrite question and,
        // for a move, no delete question.
        QCOMPARE(script.kinds(), (QStringList{"Form2", "box"}));
        QCOMPARE(script.shown().last().text, QStringLiteral("0 files were copied."));
        QCOMPARE(script.shown().last().title, QStringLiteral("Kelmora"));
        QCOMPARE(label.count, 0);
        QCOMPARE(bar.count, 0);
        QVERIFY(fx.state().DestCancelled);
        QCOMPARE(fx.iniDest(), remembered);
        QVERIFY(!QFile::exists(fx.at("a.bmp")) && !QFile::exists(other + QStringLiteral("/a.bmp")));
        QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    }

    // The captions and the folder that the destination dialog opens at; OK
    // without a change of folder copies there and remembers it.
    void destinationDialog_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("remembered"); // "dest", "missing" or "none"
        QTest::newRow("copy, remembered folder") << false << QStringLiteral("dest");
        QTest::newRow("move, remembered folder") << true << QStringLiteral("dest");
        QTest::newRow("remembered folder gone") << false << QStringLiteral("missing");
        QTest::newRow("nothing remembered") << false << QStringLiteral("none");
    }
    void destinationDialog()
    {
        QFETCH(bool, move);
        QFETCH(QString, remembered);
        // init() has already started the program, but here the remembered folder must be in the
        // settings before the start. So the world is stopped and made anew, then the setting is
        // written, and only then does the program run.
        fx.stop();
        QVERIFY(fx.make());
        // This folder is never created; its path alone stands for a remembered folder that has
        // disappeared.
        const QString gone = fx.tmp->path() + QStringLiteral("/gone");
        QVERIFY(fx.setIni(fx.pics,
            remembered == QLatin1String("dest")          ? fx.dest
                : remembered == QLatin1String("missing") ? gone
                                                         : QString()));
        QVERIFY(fx.run());
        // Both the missing folder and the absent setting fall back to fx.start.
        const QString opensAt = remembered == QLatin1String("dest") ? fx.dest : fx.start;
        fx.select({"a.bmp"});
        DialogScript script(fx.state());
        // Ok() without a folder accepts the dialog as it opened, so the files must land in the
        // folder it chose for itself.
        script.then(DialogScript::Ok()).then(DialogScript::Press(QMessageBox::Ok));
        // "No" keeps the source of the move, which the comparison of the bytes below still has to
        // read.
        if (move)
            script.then(DialogScript::Press(QMessageBox::No));
        move ? fx.move() : fx.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        const Showing f2 = script.shown().first();
        QCOMPARE(f2.kind, QStringLiteral("Form2"));
        QCOMPARE(
            f2.title, move ? QStringLiteral("Kelmora Move Destination") : QStringLiteral("Kelmora Copy Destination"));
        QCOMPARE(f2.text,
            move ? QStringLiteral("Select the destination for the Move")
                 : QStringLiteral("Select the destination for the copy"));
        QCOMPARE(f2.folder, opensAt);
        // OK stores the folder the dialog really stood on. In the "missing" row the vanished path
        // is thereby replaced by fx.start.
        QCOMPARE(fx.iniDest(), opensAt);
        QCOMPARE(ReadBytes(opensAt + QStringLiteral("/a.bmp")), ReadBytes(fx.pic("a.bmp")));
        QCOMPARE(SummaryCount(script), 1);
    }

    // Nothing selected: no dialog, no box, nothing changed but the captions.
    void nothingSelected_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void nothingSelected()
    {
        QFETCH(bool, move);
        // The raw bytes are kept, so any rewrite of the settings that changes them is noticed, not
        // only a new destination.
        const QByteArray ini = ReadBytes(fx.ini());
        DialogScript script(fx.state());
        move ? fx.move() : fx.copy();
        QVERIFY2(script.shown().isEmpty(), qPrintable(script.trace()));
        // Form2 is never shown here, yet its caption already belongs to the command: it is set
        // before the command finds that nothing is selected.
        QCOMPARE(fx.state().Form2->windowTitle(),
            move ? QStringLiteral("Kelmora Move Destination") : QStringLiteral("Kelmora Copy Destination"));
        QCOMPARE(ReadBytes(fx.ini()), ini);
        QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    }

    // The picture folder itself as the destination: every file exists there,
    // each replace is refused with the warning, no file is harmed, and the
    // move deletes nothing.
    void pictureFolderAsDestination_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::newRow("several, replace all")
            << QStringList{"a.bmp", "c.bmp"} << QList<Answer>{DialogScript::Choose(3)};
        QTest::newRow("one, Yes") << QStringList{"b.bmp"} << QList<Answer>{DialogScript::Press(QMessageBox::Yes)};
    }
    void pictureFolderAsDestination()
    {
        QFETCH(QStringList, selected);
        QFETCH(QList<Answer>, answers);
        // Takes in every listed picture, not just the selected ones, so damage to a file outside
        // the selection is found too.
        QMap<QString, QByteArray> before;
        for (const QString &n : fx.listed())
            before[n] = ReadBytes(fx.pic(n));
        const QByteArray kmd = ReadBytes(fx.pics + QStringLiteral("/@.KMD"));
        fx.select(selected);
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.pics));
        for (const Answer &a : answers)
            script.then(a);
        // One warning for each selected file. With a and c selected, the whole run is Form2,
        // Form3, two warnings and the summary, and no delete question since nothing was copied.
        for (int i = 0; i < selected.size(); ++i)
            script.then(DialogScript::Press(QMessageBox::Ok)); // the warnings
        script.then(DialogScript::Press(QMessageBox::Ok)); // the summary
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QStringList warnings;
        // The title sorts the boxes: the warnings say "Warning", while the replace question and
        // the summary carry other titles.
        for (const Showing &s : script.of(QStringLiteral("box")))
            if (s.title == QLatin1String("Warning"))
                warnings << s.text;
        QStringList expected;
        for (const QString &n : selected)
            expected << QStringLiteral("There Was A Problem Copying ") + fx.pic(n);
        QCOMPARE(warnings, expected);
        QCOMPARE(SummaryCount(script), 0);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(ReadBytes(fx.pic(it.key())), it.value());
        QCOMPARE(ReadBytes(fx.pics + QStringLiteral("/@.KMD")), kmd);
        QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    }

    // A name that exists at the destination as a folder cannot be created:
    // the warning, the other files are copied, the move deletes nothing.
    void destinationNameIsAFolder()
    {
        // Makes b.bmp itself a folder at the destination, so the name is taken but there is no
        // file to replace.
        QVERIFY(QDir().mkpath(fx.at("b.bmp")));
        fx.select({"a.bmp", "b.bmp", "c.bmp"});
        DialogScript script(fx.state());
        // The two OKs are for the warning and the summary. No overwrite question is queued: a
        // folder of that name does not count as an existing file.
        script.then(DialogScript::Ok(fx.dest))
            .then(DialogScript::Press(QMessageBox::Ok))
            .then(DialogScript::Press(QMessageBox::Ok));
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(script.shown().at(1).title, QStringLiteral("Warning"));
        QCOMPARE(script.shown().at(1).text, QStringLiteral("There Was A Problem Copying ") + fx.pic("b.bmp"));
        QCOMPARE(SummaryCount(script), 2);
        // The failed file does not advance the bar, which stops at 2 although three files were
        // selected.
        QCOMPARE(script.shown().last().barValue, 2);
        QVERIFY(copied("a.bmp") && copied("c.bmp"));
        // One failure cancels the delete step for all files: a and c were copied, yet they stay in
        // the picture folder and no question is asked.
        QCOMPARE(fx.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
    }

    // An I/O error abandons the command: the top-level box, no summary, the
    // label and the bar hidden, files copied before it stay, a move deletes
    // nothing.
    void sourceRemovedBeforeTheCopy()
    {
        fx.select({"a.bmp", "b.bmp", "c.bmp"});
        // Removed behind the program's back after the selection was made, so the list still offers
        // b.bmp and the command fails on reaching it.
        QVERIFY(QFile::remove(fx.pic("b.bmp")));
        DialogScript script(fx.state());
        // The one OK after the dialog is for the error box; a summary after it would be an
        // unexpected showing.
        script.then(DialogScript::Ok(fx.dest)).then(DialogScript::Press(QMessageBox::Ok));
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(script.kinds(), (QStringList{"Form2", "box"}));
        QCOMPARE(script.shown().last().title, QStringLiteral("Kelmora"));
        QCOMPARE(script.shown().last().text, QStringLiteral("File not found."));
        // The error left the command before the box: the label is gone.
        QVERIFY(!script.shown().last().labelVisible);
        QVERIFY(!fx.form()->Label2->isVisible());
        QVERIFY(!fx.form()->ProgressBar1->isVisible());
        QVERIFY(copied("a.bmp"));
        // The files are taken in list order, so a was finished, b raised the error and c was never
        // reached.
        QVERIFY(!QFile::exists(fx.at("b.bmp")) && !QFile::exists(fx.at("c.bmp")));
        QVERIFY(QFile::exists(fx.pic("a.bmp")) && QFile::exists(fx.pic("c.bmp")));
        // The descriptions of the files copied before the error were carried.
        QCOMPARE(KmdDescription(fx.dest, "a.bmp"), QByteArray("Alpha"));
    }

    // A source made immutable ends the move with an error box in place of a warning for that file.
    // It fails on a.bmp, the first one, so b.bmp is not copied either and the destination stays
    // without files.
    void readOnlySourceAbandons()
    {
        fx.select({"a.bmp", "b.bmp"});
        ImmutableGuard locked(fx.pic("a.bmp"));
        QVERIFY2(locked.Ok(), "the source must be made immutable (chattr +i)");
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest)).then(DialogScript::Press(QMessageBox::Ok));
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(script.shown().last().text, QStringLiteral("File access denied."));
        QVERIFY(QDir(fx.dest).entryList(QDir::Files).isEmpty());
        QVERIFY(!fx.form()->Label2->isVisible() && !fx.form()->ProgressBar1->isVisible());
    }

    // File names that look like markup are shown as they are, in every box.
    void namesShownVerbatim()
    {
        // Read as markup, this name would lose its tag and turn "&amp;" into "&", so any box that
        // interprets its text fails the comparison.
        const QString name = QStringLiteral("<b>x&amp;.bmp");
        QVERIFY(WriteBytes(fx.pic(name), MakeBmp(2, 2)));
        // The file was added after the program started; the list has to be refreshed before the
        // name can be selected.
        fx.form()->FLB->Update();
        QVERIFY(WriteBytes(fx.at(name), "old"));
        fx.select({name});
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest))
            .then(DialogScript::Press(QMessageBox::Yes))
            .then(DialogScript::Press(QMessageBox::Ok))
            .then(DialogScript::Press(QMessageBox::Ok));
        // Locks the file that is to be replaced, so that "Yes" leads to the warning and all three
        // kinds of box appear in one run. It has to come after the old content was written.
        ImmutableGuard locked(fx.at(name));
        QVERIFY(locked.Ok());
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        const QStringList texts{QStringLiteral("Replace file ") + name + QLatin1Char('?'),
            QStringLiteral("There Was A Problem Copying ") + fx.pic(name), QStringLiteral("0 files were copied.")};
        QList<Showing> boxes = script.of(QStringLiteral("box"));
        QCOMPARE(boxes.size(), 3); // no delete question: the copy failed
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(boxes[i].text, texts[i]);
            // Equal text is not enough, since a box set to interpret markup would hold the same
            // string; the text format is checked as well.
            QVERIFY(boxes[i].plainText);
        }
        QVERIFY(QFile::exists(fx.pic(name)));
    }

    // Several existing files with markup-like names: Form3 shows the path as it is.
    void form3ShowsNameVerbatim()
    {
        const QString name = QStringLiteral("<i>&lt;.bmp");
        QVERIFY(WriteBytes(fx.pic(name), MakeBmp(2, 2)));
        fx.form()->FLB->Update();
        QVERIFY(WriteBytes(fx.at(name), "old"));
        // Form3 is used only when several files are selected, hence the second name. Just one of
        // them exists at the destination, so a single Choose(2) answers everything and a.bmp makes
        // the count 1.
        fx.select({name, "a.bmp"});
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest)).then(DialogScript::Choose(2)).then(DialogScript::Press(QMessageBox::Ok));
        fx.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(script.of(QStringLiteral("Form3")).first().text, fx.at(name));
        QCOMPARE(SummaryCount(script), 1);
    }

    // A move of every picture: the list ends empty, the folder's "@.KMD" goes,
    // and the descriptions live on in the destination's.
    void moveEverything()
    {
        fx.select({"a.bmp", "b.bmp", "c.bmp"});
        DialogScript script(fx.state());
        // The destination is empty, so no overwrite question stands between the dialog and the
        // summary. The last "Yes" is for the delete question.
        script.then(DialogScript::Ok(fx.dest))
            .then(DialogScript::Press(QMessageBox::Ok))
            .then(DialogScript::Press(QMessageBox::Yes));
        fx.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(SummaryCount(script), 3);
        QCOMPARE(script.shown().last().text, QStringLiteral("Are you sure you wish to delete 3 files?"));
        QVERIFY(fx.listed().isEmpty());
        // Looks at the folder and not at the list, so a leftover "@.KMD" would be found here.
        QVERIFY(QDir(fx.pics).entryList(QDir::Files).isEmpty());
        QCOMPARE(KmdDescription(fx.dest, "a.bmp"), QByteArray("Alpha"));
        QCOMPARE(KmdDescription(fx.dest, "b.bmp"), QByteArray("Beta"));
        QCOMPARE(KmdDescription(fx.dest, "c.bmp"), QByteArray("Gamma"));
    }

    // Worlds that need a private mount namespace, each in a child process.
    void inMountNamespace_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("onSource"); // the script's folder: the pictures' (else the destination)
        // Binding the folder onto itself makes it a mount of its own, which can then be remounted
        // read-only without touching the rest of the file system. '%1' becomes the folder picked
        // by onSource.
        QTest::newRow("read-only source")
            << QStringLiteral("child_readOnlySource")
            << QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'") << true;
        QTest::newRow("read-only destination")
            << QStringLiteral("child_readOnlyDestination")
            << QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'") << false;
        // The small tmpfs covers the destination folder, so only what is copied there meets the
        // size limit; the pictures stay on the ordinary file system.
        QTest::newRow("full destination") << QStringLiteral("child_fullDestination")
                                          << QStringLiteral("mount -t tmpfs -o size=64k kelmora-full '%1'") << false;
        QTest::newRow("volume root") << QStringLiteral("child_volumeRoot")
                                     << QStringLiteral("mount -t tmpfs -o size=4m kelmora-vol '%1'") << false;
    }
    void inMountNamespace()
    {
        QFETCH(QString, child);
        QFETCH(QString, script);
        QFETCH(bool, onSource);
        QTemporaryDir world;
        QVERIFY(world.isValid());
        CopyMoveFixture made;
        // The world is made out here, before the child starts, because the mount script needs the
        // folder to exist.
        QVERIFY(made.make(world.path()));
        QProcessEnvironment env;
        // Hands the child the path of this world, so that its fixture works on the very folders
        // the script has mounted.
        env.insert(QStringLiteral("KELMORA_WORLD"), world.path());
        QString output;
        const int rc
            = RunChildTest(InMountNamespace(script.arg(onSource ? made.pics : made.dest)), child, env, &output);
        // The child's output becomes the failure message; without it only the exit code would be
        // known here.
        QVERIFY2(rc == 0, qPrintable(output));
        // Back outside: the picture folder is whole.
        QCOMPARE(QDir(made.pics).entryList(QDir::Files).size(), 4 + int(child.contains(QLatin1String("full"))));
    }
    // Carrying a description probes the destination: what that probe finds
    // belongs to the Dest side and never changes the main window's memo or
    // commands, which stay as the read-only Source folder set them.
    void child_readOnlySource()
    {
        // As a private slot this function is picked up by an ordinary run too, but it needs
        // KELMORA_WORLD and the mount, which inMountNamespace sets up.
        KELMORA_CHILD_ONLY("inMountNamespace");
        CopyMoveFixture w;
        // attach() and not make(): the picture folder is read-only in here, so the files the
        // parent wrote have to be used as they are.
        w.attach(qEnvironmentVariable("KELMORA_WORLD"));
        QVERIFY(w.run());
        // Run before and after the copy with the same checks, so a change made by the probe of the
        // writable destination would show.
        const auto sourceState = [&] {
            QVERIFY(w.form()->txtDesc->ReadOnly());
            QVERIFY(!w.form()->txtDesc->TabStop());
            QVERIFY(!w.form()->Move1->isEnabled());
            QVERIFY(!w.form()->Delete1->isEnabled());
        };
        sourceState();
        w.select({"a.bmp", "b.bmp"});
        DialogScript script(w.state());
        script.then(DialogScript::Ok(w.dest)).then(DialogScript::Press(QMessageBox::Ok));
        w.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(SummaryCount(script), 2);
        QCOMPARE(KmdDescription(w.dest, "a.bmp"), QByteArray("Alpha"));
        QCOMPARE(KmdDescription(w.dest, "b.bmp"), QByteArray("Beta"));
        // The destination's own record says writable while the source's controls stay locked: the
        // two sides are kept apart.
        QVERIFY(!w.state().DestDescs.ReadOnly);
        sourceState();
        // cleanup() stops only fx, so the program of this local world is ended here.
        w.program.reset();
    }
    void child_readOnlyDestination()
    {
        KELMORA_CHILD_ONLY("inMountNamespace");
        CopyMoveFixture w;
        QVERIFY(w.make(qEnvironmentVariable("KELMORA_WORLD")));
        // Proves that the mount took effect. On a writable destination the copies would succeed
        // and the warnings expected below would never come.
        QVERIFY2(!QFile(w.at("probe")).open(QIODevice::WriteOnly), "the destination must be read-only here");
        QVERIFY(w.run());
        w.select({"a.bmp", "b.bmp"});
        DialogScript script(w.state());
        // Two warnings and the summary: a destination that refuses a file does not abandon the
        // command, which goes on to the next one. With nothing copied there is no delete question.
        script.then(DialogScript::Ok(w.dest))
            .then(DialogScript::Press(QMessageBox::Ok))
            .then(DialogScript::Press(QMessageBox::Ok))
            .then(DialogScript::Press(QMessageBox::Ok));
        w.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(script.shown().at(1).text, QStringLiteral("There Was A Problem Copying ") + w.pic("a.bmp"));
        QCOMPARE(script.shown().at(2).text, QStringLiteral("There Was A Problem Copying ") + w.pic("b.bmp"));
        QCOMPARE(SummaryCount(script), 0);
        QCOMPARE(w.listed(), (QStringList{"a.bmp", "b.bmp", "c.bmp"}));
        w.program.reset();
    }
    void child_fullDestination()
    {
        KELMORA_CHILD_ONLY("inMountNamespace");
        CopyMoveFixture w;
        QVERIFY(w.make(qEnvironmentVariable("KELMORA_WORLD")));
        // Too big for the destination volume. It is written to the picture folder, which the mount
        // does not cover, so it is still there when the parent counts the files: 5 in place of 4.
        QVERIFY(WriteBytes(w.pic("big.bmp"), MakeBmp(200, 200)));
        QVERIFY(w.run());
        w.select({"a.bmp", "big.bmp", "c.bmp"});
        DialogScript script(w.state());
        script.then(DialogScript::Ok(w.dest)).then(DialogScript::Press(QMessageBox::Ok));
        w.move();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(script.shown().last().text, QStringLiteral("Disk full."));
        // What is left is a.bmp with its description file. The partial big.bmp was removed and
        // c.bmp was never begun.
        QCOMPARE(QDir(w.dest).entryList(QDir::Files), (QStringList{"@.KMD", "a.bmp"}));
        // The move deleted nothing, not even a.bmp, whose copy was complete before the disk filled
        // up.
        QCOMPARE(w.listed(), (QStringList{"a.bmp", "b.bmp", "big.bmp", "c.bmp"}));
        QVERIFY(!w.form()->Label2->isVisible() && !w.form()->ProgressBar1->isVisible());
        w.program.reset();
    }
    // A copy into the real root of a volume: "/" already ends in the
    // separator, and every path is built with it once.
    void copyIntoRoot()
    {
        QTemporaryDir world;
        QVERIFY(world.isValid());
        // An empty folder that becomes "/" for the child, so the test can write to a root without
        // touching the real one.
        const QString root = world.path() + QStringLiteral("/root");
        QVERIFY(QDir().mkpath(root));
        KELMORA_RUN_CHILD(InFreshRoot(root), "child_copyIntoRoot", QProcessEnvironment());
    }
    void child_copyIntoRoot()
    {
        KELMORA_CHILD_ONLY("copyIntoRoot");
        // Checks the new root first: if it could not be written, the copy would fail for a reason
        // that has nothing to do with the paths.
        QVERIFY(QFileInfo(QStringLiteral("/")).isWritable());
        CopyMoveFixture w;
        QVERIFY(w.make());
        // Replaces the folder that make() chose, before the setting is written and the program
        // starts.
        w.dest = QStringLiteral("/");
        QVERIFY(w.setIni(w.pics, w.dest));
        QVERIFY(w.run());
        w.select({"a.bmp"});
        DialogScript script(w.state());
        script.then(DialogScript::Ok(QStringLiteral("/"))).then(DialogScript::Press(QMessageBox::Ok));
        w.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(SummaryCount(script), 1);
        // Adding a second separator would give "//" here and "//a.bmp" in the next check.
        QCOMPARE(w.state().Copy.DestFolder, QStringLiteral("/"));
        QCOMPARE(w.state().DestFilePath, QStringLiteral("/a.bmp"));
        QCOMPARE(w.iniDest(), QStringLiteral("/"));
        QCOMPARE(ReadBytes(QStringLiteral("/a.bmp")), ReadBytes(w.pic("a.bmp")));
        QCOMPARE(KmdDescription(QStringLiteral("/"), "a.bmp"), QByteArray("Alpha"));
        QCOMPARE(w.state().DestDescs.FilePath, QStringLiteral("/@.KMD"));
        w.program.reset();
    }
    // The destination is the root of a mounted volume but has an ordinary path, unlike "/" in
    // copyIntoRoot.
    void child_volumeRoot()
    {
        KELMORA_CHILD_ONLY("inMountNamespace");
        CopyMoveFixture w;
        QVERIFY(w.make(qEnvironmentVariable("KELMORA_WORLD")));
        QVERIFY(w.run());
        w.select({"a.bmp"});
        DialogScript script(w.state());
        script.then(DialogScript::Ok(w.dest)).then(DialogScript::Press(QMessageBox::Ok));
        w.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        // Takes the folder as the dialog itself reports it, so the next two checks do not depend
        // on how it writes the path.
        const QString shown = w.state().Form2->DLB1->Directory();
        QCOMPARE(w.iniDest(), shown);
        // The setting keeps the folder as shown, while the command works with a form that ends in
        // the separator. A shown "/x/dest" is stored like that and used as "/x/dest/".
        QCOMPARE(w.state().Copy.DestFolder, IncludeTrailingPathDelimiter(shown));
        QVERIFY(!w.state().DestFilePath.contains(QStringLiteral("//")));
        QCOMPARE(ReadBytes(w.at("a.bmp")), ReadBytes(w.pic("a.bmp")));
        QCOMPARE(KmdDescription(w.dest, "a.bmp"), QByteArray("Alpha"));
        w.program.reset();
    }
};

KELMORA_TEST_MAIN(CopyMoveTest)
#include "tst_copymove.moc"
