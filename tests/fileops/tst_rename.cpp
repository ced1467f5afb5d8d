// The Rename command through the real main window: the refusals, the record
// carried in the same save, a folder that cannot be written, a failed save.
#include "../faults/FaultFixture.h"
#include "DialogScript.h"
#include "app/Unit1.h"
#include "dialogs/RenameDialog.h"
#include "dialogs/Unit4.h"
#include "platform/StatusBar.h"

#include <QLineEdit>
#include <sys/stat.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// A widget of another type is closed, not cast blindly, so a wrong dialog ends its modal loop and
// the mismatch shows up in the caller's checks on the script.
DialogScript::Answer NewName(const QString &name)
{
    return [name](QWidget *w) {
        auto *d = qobject_cast<TRenameDialog *>(w);
        if (!d) {
            w->close();
            return;
        }
        d->NameEdit->setText(name);
        d->accept();
    };
}

DialogScript::Answer CancelRename()
{
    // reject() drops whatever was typed. refusals() uses it to get out of the rename dialog that
    // comes back after a refusal.
    return [](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); };
}

// What lies in the folder, but for the companion file that any save rewrites.
QMap<QString, QByteArray> Files(const QString &folder)
{
    QMap<QString, QByteArray> files = Snapshot(folder);
    files.remove(QStringLiteral(".@.KMI"));
    return files;
}

void pressF2(TForm1 *f)
{
    f->FLB->setFocus();
    QTest::keyClick(f->FLB, Qt::Key_F2);
}

} // namespace

// Every test function and data row gets a directory of its own: init() makes it, and cleanup()
// deletes it with its contents.
class TestRename : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString pics() const { return m_tmp->path() + QStringLiteral("/pics"); }

private slots:
    void init() { m_tmp = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_tmp.reset(); }

    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Please enter a name for the picture.";
        QTest::newRow("slash") << "x/y.bmp"
                               << "A name cannot contain \"/\".";
        QTest::newRow("exists") << "b.bmp"
                                << "A file named \"b.bmp\" already exists.";
        // The name belongs to a directory, which refusals() creates, and the message still speaks
        // of a file.
        QTest::newRow("a folder of the name") << "sub"
                                              << "A file named \"sub\" already exists.";
        // 256 one-byte letters are one more than the 255 bytes that a file name can have on common
        // Linux file systems.
        QTest::newRow("too long") << QString(256, QLatin1Char('n')) << "The name is too long.";
        // Taking this name would leave two records called "gone.bmp" in one description file.
        QTest::newRow("an absent picture's record")
            << "gone.bmp"
            << "This folder's descriptions still hold one for \"gone.bmp\", a picture that is not here. Please "
               "choose another name.";
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        PictureFolder f = PictureFolder::Make(pics());
        QVERIFY(QDir().mkpath(f.file(QStringLiteral("sub"))));
        // A record without a picture, added before the program starts so that it is there when the
        // folder is loaded.
        f.kmd += Rec("gone.bmp", "far away");
        WriteFixture(DescFilePath(f.path), f.kmd);
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        // Taken after the picture is shown, so that only changes made by the rename attempt can
        // count.
        const QMap<QString, QByteArray> before = Files(f.path);
        DialogScript script(p.U());
        // Three answers are needed because a refusal does not end the command: after the message
        // box the rename dialog comes up again, and only the cancel closes it for good.
        script.then(NewName(name)).then(DialogScript::Press(QMessageBox::Ok)).then(CancelRename());
        p.form()->Rename1->trigger();
        QTRY_VERIFY2(script.allAnswered(), qPrintable(script.trace()));
        QCOMPARE(script.kinds(), (QStringList{"kelmora::TRenameDialog", "box", "kelmora::TRenameDialog"}));
        QCOMPARE(script.shown()[1].text, message);
        QCOMPARE(Files(f.path), before);
        QCOMPARE(p.form()->FLB->Item(0), QStringLiteral("a.bmp"));
    }

    // F2 in the file list renames the shown picture; its record is renamed in
    // the same save and the list, the caption, LastFile and Find follow.
    void recordCarried()
    {
        PictureFolder f = PictureFolder::Make(pics());
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        QVERIFY(p.form()->Rename1->isEnabled());
        DialogScript script(p.U());
        script.then([](QWidget *w) {
            auto *d = qobject_cast<TRenameDialog *>(w);
            // A failed check in here leaves only the lambda, not the test function, though the
            // failure is still recorded.
            QVERIFY(d);
            // The name is there, selected for editing.
            QCOMPARE(d->NameEdit->text(), QStringLiteral("a.bmp"));
            // The whole name is selected, extension included, so typing replaces all of it.
            QCOMPARE(d->NameEdit->selectedText(), QStringLiteral("a.bmp"));
            d->NameEdit->setText(QStringLiteral("z.bmp"));
            d->accept();
        });
        pressF2(p.form());
        QTRY_VERIFY2(script.allAnswered(), qPrintable(script.trace()));
        QTRY_VERIFY(QFile::exists(f.file(QStringLiteral("z.bmp"))));
        QVERIFY(!QFile::exists(f.file(QStringLiteral("a.bmp"))));
        // The renamed record keeps its place and its text "alpha". The records of b.bmp and c.bmp
        // stay the same byte for byte, the empty one too.
        QCOMPARE(ReadFixture(DescFilePath(f.path)), Rec("z.bmp", "alpha") + Rec("b.bmp", "beta") + Rec("c.bmp", ""));
        QCOMPARE(p.form()->windowTitle(), QStringLiteral("z.bmp"));
        QCOMPARE(p.U().LastFile, f.file(QStringLiteral("z.bmp")));
        QCOMPARE(selected(p), QStringList{"z.bmp"});
        // An edit now goes to the renamed picture's record.
        QVERIFY(p.type(QStringLiteral("!")));
        // Leaving the memo commits the edit, so "alpha" plus "!" must arrive under z.bmp.
        p.leaveMemo();
        QTRY_COMPARE(
            ReadFixture(DescFilePath(f.path)), Rec("z.bmp", "alpha!") + Rec("b.bmp", "beta") + Rec("c.bmp", ""));
        // Find shows it by its new name.
        p.form()->FLB->SetSelected(p.row(QStringLiteral("z.bmp")), false);
        // Another picture has to be shown first, or the caption would read z.bmp already and the
        // check after Find would prove nothing.
        QVERIFY(p.show(QStringLiteral("b.bmp")));
        p.U().Form4->Edit1->setText(QStringLiteral("alpha"));
        DialogScript find(p.U());
        find.then([](QWidget *w) { qobject_cast<TForm4 *>(w)->OKBtn->click(); });
        p.form()->Find->trigger();
        QTRY_COMPARE(p.form()->windowTitle(), QStringLiteral("z.bmp"));
    }

    void severalSelectedDisable()
    {
        PictureFolder f = PictureFolder::Make(pics());
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.select({QStringLiteral("a.bmp"), QStringLiteral("b.bmp")}));
        // Called directly because no menu is opened here, and the check below needs the item's
        // state brought up to date for two selected pictures.
        p.form()->UpdateFileMenu();
        QVERIFY(!p.form()->Rename1->isEnabled());
        DialogScript script(p.U());
        pressF2(p.form());
        // The absence of a dialog cannot be waited for, so one is given 50 ms to appear before the
        // script is checked.
        QTest::qWait(50);
        QVERIFY(script.shown().isEmpty());
    }

    // A folder that cannot be written, truly so for root: the item is
    // disabled, and F2 is refused with a message.
    void readOnlyFolder()
    {
        // Root normally passes over mode bits, so with that privilege 0555 would not stop a write
        // and the checks below would fail.
        KELMORA_RUN_ISOLATED(Isolation::NoDacOverride);
        PictureFolder f = PictureFolder::Make(pics());
        // Done after the pictures are written and before the program starts, so that the folder is
        // already unwritable when it is opened.
        QCOMPARE(::chmod(QFile::encodeName(f.path).constData(), 0555), 0);
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.U().SourceDescs.ReadOnly);
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        QVERIFY(!p.form()->Rename1->isEnabled());
        DialogScript script(p.U());
        script.then(DialogScript::Press(QMessageBox::Ok));
        pressF2(p.form());
        QTRY_VERIFY2(script.allAnswered(), qPrintable(script.trace()));
        QCOMPARE(script.shown()[0].text,
            QStringLiteral("This folder cannot be written, so its pictures cannot be renamed."));
        QVERIFY(QFile::exists(f.file(QStringLiteral("a.bmp"))));
        // Write permission is needed again so that the temporary directory can be emptied when it
        // is removed.
        QCOMPARE(::chmod(QFile::encodeName(f.path).constData(), 0755), 0);
    }

    // The save of the renamed record fails: the picture gets its old name
    // back and the record keeps it, in the file and in the table.
    void failedSaveUndoes()
    {
        PictureFolder f = PictureFolder::Make(pics());
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        p.form()->txtDescExit(p.form()); // nothing waits to be committed
        // The full snapshot is used here, companion file included, so the undo is held to a
        // stricter check than the refusals.
        const QMap<QString, QByteArray> before = Snapshot(f.path);
        {
            // The block limits the fault to the rename, so it is over before the folder and the
            // table are checked.
            InjectedFault fault(InjectedFault::WriteError, EIO, 0, f.path);
            DialogScript script(p.U());
            script.then(NewName(QStringLiteral("z.bmp"))).then(DialogScript::Press(QMessageBox::Ok));
            p.form()->Rename1->trigger();
            QTRY_VERIFY2(script.allAnswered(), qPrintable(script.trace()));
            // Exactly two: the rename dialog and the error box. Unlike a refusal, a failed save
            // does not bring the dialog back.
            QTRY_COMPARE(script.shown().size(), 2);
            QCOMPARE(script.shown()[1].text, QStringLiteral("I/O error 1117."));
        }
        QCOMPARE(Snapshot(f.path), before);
        // The record is still the first one under its old name, and -1 shows that no record goes
        // by the new name.
        QCOMPARE(p.U().SourceDescs.IndexOf("a.bmp"), 0);
        QCOMPARE(p.U().SourceDescs.IndexOf("z.bmp"), -1);
        QCOMPARE(p.form()->windowTitle(), QStringLiteral("a.bmp"));
    }

private:
    static QStringList selected(ProgramOnFolder &p)
    {
        QStringList names;
        for (int i = 0; i < p.form()->FLB->Count(); ++i)
            if (p.form()->FLB->Selected(i))
                names << p.form()->FLB->Item(i);
        return names;
    }
};

KELMORA_TEST_MAIN(TestRename)
#include "tst_rename.moc"
