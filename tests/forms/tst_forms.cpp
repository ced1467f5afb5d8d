// The five window layouts as the program shows them: places, captions, fonts
// (pixel heights), colours, menu items and hints, tab stops.
#include "../fileops/CopyMoveFixture.h"
#include "../support/KelmoraTest.h"

#include "dialogs/About.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "dialogs/Unit4.h"
#include "platform/Memo.h"
#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"
#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kelmora;

// Compares the program's windows with tables of literal values, then drives them by keyboard and
// by a scripted copy. One program, built in initTestCase inside a temporary current directory,
// serves the tests that only read layouts or open and close dialogs. The tests of mnemonics, list
// keys and copying would change its state, so they hide its main window, work on a program of
// their own and show the shared window again at the end. The slots ending in _data fill the rows
// that the slot of the same name fetches one at a time.
class FormsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Declared after m_tmp, so it would also be destroyed before the directory it was started in.
    std::unique_ptr<TKelmora> m_program;
    // The directory to go back to, so that the temporary one is no longer current when it is
    // removed.
    QString m_oldCwd;

    // Searches the whole tree below window by object name. A missing control gives a warning with
    // its name and null, so callers check the result before using it.
    QWidget *find(QWidget *window, const char *name)
    {
        QWidget *w = window->findChild<QWidget *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }

private slots:
    // The order matters: the directory and its one file must exist and be current before the
    // program is built, because the program lists the current directory when it starts.
    void initTestCase()
    {
        m_oldCwd = QDir::currentPath();
        m_tmp = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(m_tmp->path());
        QFile picture(m_tmp->filePath(QStringLiteral("a.bmp")));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        // The file stays zero bytes long. It is there to give the file list an entry, which
        // entryHeights needs; no test opens it as a picture.
        picture.close();
        // Every connection a layout names must resolve: Qt only warns of a
        // signal or slot it cannot find.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^QObject::connect")));
        // The warning filter above sees only messages that come after it, so the forms are created
        // after it is set.
        m_program = std::make_unique<TKelmora>();
        m_program->CreateForms();
        // Qt normally polishes a widget at its first show. The dialogs stay hidden, so they and
        // their children are polished here to settle fonts and colours before these are read.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->ensurePolished();
    }
    void cleanupTestCase()
    {
        // The program goes first, while the directory it works in is still current and still
        // exists.
        m_program.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        // Relative to the control's parent widget, not to the window, so a control inside a panel
        // has the panel's coordinates.
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("pixelSize"); // 0: not checked
        QTest::addColumn<QString>("text"); // empty: not checked
        // The row is tagged "window.control", for example "Form1.Label1", which is the name shown
        // on a failure and the one to give to run that row alone. Leaving out the text leaves it
        // unchecked.
        auto row = [](const char *win, const char *name, QRect g, int px, const char *text = "") {
            QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(QLatin1String(win), QLatin1String(name))))
                << QString::fromLatin1(win) << QString::fromLatin1(name) << g << px << QString::fromUtf8(text);
        };
        // The negative top belongs to the layout: the label covers y from -7 to 39, so its first 7
        // pixels lie above the edge of its parent.
        row("Form1", "Label1", QRect(169, -7, 376, 47), 32, "Kelmora");
        row("Form1", "Image1", QRect(160, 33, 625, 432), 0);
        row("Form1", "lblCO", QRect(0, 8, 177, 25), 13);
        // Label2 and ProgressBar1 overlap txtDesc: the memo covers y from 462 to 502, the label
        // 467 to 482 and the bar 489 to 504. Their rectangles hold while they are hidden;
        // copyShowsLabelAndBar checks which one is on top.
        row("Form1", "Label2", QRect(399, 467, 86, 16), 13, "Copying files...");
        row("Form1", "DriveComboBox1", QRect(7, 481, 147, 22), 13);
        row("Form1", "DLB1", QRect(6, 335, 144, 138), 13);
        row("Form1", "FLB", QRect(5, 31, 148, 298), 13);
        row("Form1", "btnExit", QRect(723, 0, 59, 27), 16, "E&xit");
        row("Form1", "ProgressBar1", QRect(301, 489, 319, 16), 0);
        row("Form1", "txtDesc", QRect(160, 462, 625, 41), 13);
        row("AboutBox", "Panel1", QRect(8, 8, 409, 225), 0);
        row("AboutBox", "ProgramIcon", QRect(8, 8, 97, 113), 0);
        row("AboutBox", "ProductName", QRect(121, 11, 194, 33), 21, "Kelmora");
        row("AboutBox", "Label5", QRect(79, 133, 143, 20), 16, "Screen dimensions: ");
        row("AboutBox", "Label1", QRect(64, 169, 257, 24), 16, "For technical support,");
        row("AboutBox", "Label2", QRect(80, 193, 297, 24), 16);
        row("AboutBox", "OKButton", QRect(186, 278, 75, 26), 11, "OK");
        row("Form2", "lbl1", QRect(59, 13, 301, 20), 16, "Select the destination for the copy or move");
        row("Form2", "DriveComboBox1", QRect(111, 39, 182, 19), 10);
        row("Form2", "DLB1", QRect(26, 65, 332, 228), 10);
        row("Form2", "btnOK", QRect(33, 306, 111, 20), 10, "&OK");
        row("Form2", "btnCancel", QRect(191, 306, 176, 20), 10, "&Cancel; I changed my mind.");
        // This list is hidden in Form2, as windows() checks, but its geometry and font can be read
        // all the same.
        row("Form2", "FLB", QRect(16, 24, 25, 33), 10);
        row("Form3", "Label1", QRect(7, 20, 434, 78), 16,
            "I am trying to copy some files, as you requested. However, one of the files that you wish to copy "
            "already exists in the destination directory. What would you like me to do?");
        row("Form3", "FN", QRect(100, 111, 267, 24), 10, "FN");
        row("Form3", "btn1", QRect(100, 143, 267, 27), 16, "Replace that file");
        row("Form3", "btn2", QRect(100, 182, 267, 27), 16, "Skip this file");
        row("Form3", "btn3", QRect(100, 221, 267, 27), 16, "Replace all files (don't ask again)");
        row("Form3", "btn4", QRect(100, 260, 267, 27), 16, "Copy all files, but replace NONE");
        // The two spaces before "wish" are part of the expected caption, as the comparison is
        // exact.
        row("Form4", "Label1", QRect(40, 16, 281, 57), 13,
            "Find a picture based on description text. Please enter the text that you  wish to locate.");
        row("Form4", "OKBtn", QRect(63, 148, 75, 25), 10, "OK");
        row("Form4", "CancelBtn", QRect(223, 148, 75, 25), 10, "Cancel");
        row("Form4", "Edit1", QRect(40, 96, 281, 33), 16);
    }
    void controls()
    {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, pixelSize);
        QFETCH(QString, text);
        Unit1State &u = m_program->State();
        // The last branch takes every name not listed before it, so rows for a further window need
        // a branch here, or their controls are looked up in Form4.
        QWidget *win = window == QLatin1String("Form1") ? static_cast<QWidget *>(u.Form1)
            : window == QLatin1String("AboutBox")       ? static_cast<QWidget *>(u.AboutBox)
            : window == QLatin1String("Form2")          ? static_cast<QWidget *>(u.Form2)
            : window == QLatin1String("Form3")          ? static_cast<QWidget *>(u.Form3)
                                                        : static_cast<QWidget *>(u.Form4);
        QWidget *w = find(win, qPrintable(name));
        QVERIFY(w);
        w->ensurePolished();
        QCOMPARE(w->geometry(), geometry);
        // pixelSize() is -1 for a font set in points, so a match also shows that the size was
        // given in pixels.
        if (pixelSize)
            QCOMPARE(w->font().pixelSize(), pixelSize);
        if (!text.isEmpty()) {
            // Stays empty for a control that is not a label, button or line edit, so a row that
            // gives a text for such a control fails instead of passing unchecked.
            QString shown;
            if (auto *l = qobject_cast<QLabel *>(w))
                shown = l->text();
            else if (auto *b = qobject_cast<QAbstractButton *>(w))
                shown = b->text();
            else if (auto *e = qobject_cast<QLineEdit *>(w))
                shown = e->text();
            QCOMPARE(shown, text);
        }
    }

    // The palette role depends on the kind of control: a button draws its caption in ButtonText, a
    // label in WindowText. Reading the other role would miss the colour set.
    void fontsAndColours()
    {
        TForm1 *f = m_program->MainForm();
        QVERIFY(f->btnExit->font().bold());
        QCOMPARE(f->btnExit->palette().color(QPalette::ButtonText), QColor(Qt::red));
        QCOMPARE(f->Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
        // family() returns the family that was asked for, not the one the system found, so this
        // holds where the font is not installed.
        QCOMPARE(f->Label1->font().family(), QStringLiteral("Partridge"));
        QCOMPARE(m_program->State().AboutBox->ProductName->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(m_program->State().Form3->btn1->palette().color(QPalette::ButtonText), QColor(Qt::darkGreen));
        // The window font of the main window: 10 pixels.
        QCOMPARE(f->ProgressBar1->font().pixelSize(), 10);
    }

    // Form2 and Form3 have their sizes checked in dialogsOpenAsLaidOut, where they are really
    // opened.
    void windows()
    {
        Unit1State &u = m_program->State();
        QCOMPARE(u.AboutBox->windowTitle(), QStringLiteral("About Kelmora"));
        QCOMPARE(u.AboutBox->size(), QSize(418, 321));
        QCOMPARE(u.Form2->windowTitle(), QStringLiteral("Kelmora Copy/Move destination"));
        QCOMPARE(u.Form3->windowTitle(), QStringLiteral("Warning: Source file exists on destination directory"));
        // The trailing space is part of the title.
        QCOMPARE(u.Form4->windowTitle(), QStringLiteral("Find "));
        QCOMPARE(u.Form4->size(), QSize(354, 194));
        QVERIFY(u.Form4->OKBtn->isDefault());
        QVERIFY(u.AboutBox->OKButton->isDefault());
        // Both flags must be off: a push button in a QDialog is autoDefault unless told otherwise,
        // and would become the default button on getting the focus.
        QVERIFY(!u.Form2->btnOK->isDefault() && !u.Form2->btnOK->autoDefault());
        QVERIFY(!u.Form3->FN->isEnabled());
        // isVisible() would be false for any child of the closed Form2. isVisibleTo() asks whether
        // the list would appear if Form2 were shown.
        QVERIFY(!u.Form2->FLB->isVisibleTo(u.Form2));
        QCOMPARE(u.Form2->FLB->Mask(), QStringLiteral("*.*"));
        for (QWidget *w : {static_cast<QWidget *>(u.AboutBox), static_cast<QWidget *>(u.Form2),
                 static_cast<QWidget *>(u.Form3), static_cast<QWidget *>(u.Form4)})
            QVERIFY(!w->isVisible());
    }

    void menu()
    {
        TForm1 *f = m_program->MainForm();
        const QList<QAction *> bar = f->MainMenu1->actions();
        QStringList texts;
        for (QAction *a : bar)
            texts << a->text();
        QCOMPARE(texts,
            (QStringList{QStringLiteral("&File"), QStringLiteral("F&ind"), QStringLiteral("&About"),
                QStringLiteral("&Print"), QStringLiteral("E&xit"), QString()}));
        // The lists compare action pointers, so the order counts, and an added separator or item
        // would fail here.
        QCOMPARE(f->File1->actions(), (QList<QAction *>{f->Copy1, f->Move1, f->Delete1}));
        QCOMPARE(f->FindText->actions(), (QList<QAction *>{f->Find, f->FindNext1}));
        QCOMPARE(f->Find->text(), QStringLiteral("F&ind"));
        QCOMPARE(f->FindNext1->text(), QStringLiteral("Find &Next"));
        QCOMPARE(f->About1->toolTip(), QStringLiteral("Tell us about Kelmora"));
        QCOMPARE(f->Print1->toolTip(), QStringLiteral("Print the current image"));
        QCOMPARE(f->Exit1->toolTip(), QStringLiteral("Exit the program"));
        QVERIFY(!f->Print1->isEnabled());
        // The empty last item does nothing when chosen.
        QVERIFY(f->isVisible());
        // A trigger that closed or hid the window would show in the next line; the check before it
        // makes sure the window was visible to begin with.
        bar.last()->trigger();
        QVERIFY(f->isVisible());
    }

    void entryHeights_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("list");
        QTest::newRow("Form1.FLB") << "Form1"
                                   << "FLB";
        QTest::newRow("Form1.DLB1") << "Form1"
                                    << "DLB1";
        QTest::newRow("Form2.DLB1") << "Form2"
                                    << "DLB1";
    }
    // The height is taken from the rectangle the view gives each entry, so it covers what the
    // delegate and the font make of it.
    void entryHeights()
    {
        QFETCH(QString, window);
        QFETCH(QString, list);
        Unit1State &u = m_program->State();
        QWidget *win = window == QLatin1String("Form1") ? static_cast<QWidget *>(u.Form1) : u.Form2;
        auto *view = qobject_cast<QListView *>(find(win, qPrintable(list)));
        QVERIFY(view);
        // Without this an empty list would skip the loop and pass with nothing measured.
        QVERIFY(view->model()->rowCount() > 0);
        for (int row = 0; row < view->model()->rowCount(); ++row)
            QCOMPARE(view->visualRect(view->model()->index(row, 0)).height(), 16);
    }

    void statusBarAlongTheBottom()
    {
        TForm1 *f = m_program->MainForm();
        // The bar and its panels are measured once the window is on screen, with its final size.
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QCOMPARE(f->StatusBar1->geometry(), QRect(0, f->height() - 16, f->width(), 16));
        int left = 0;
        for (int i = 0; i < 4; ++i) {
            const QRect panel = f->StatusBar1->Panels(i).Label()->geometry();
            // The panels are 100, 80, 120 and 120 wide and must join without gaps: they start at
            // 0, 100, 180 and 300. The left edge is summed from the widths measured.
            QCOMPARE(panel, QRect(left, 0, i == 1 ? 80 : i == 0 ? 100 : 120, 16));
            left += panel.width();
        }
    }

    void dialogsOpenAsLaidOut_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QSize>("client");
        QTest::newRow("Form2") << "Form2" << QPoint(150, 94) << QSize(411, 356);
        QTest::newRow("Form3") << "Form3" << QPoint(192, 121) << QSize(476, 379);
    }
    void dialogsOpenAsLaidOut()
    {
        QFETCH(QString, window);
        QFETCH(QPoint, place);
        QFETCH(QSize, client);
        Unit1State &u = m_program->State();
        QDialog *dialog = window == QLatin1String("Form2") ? static_cast<QDialog *>(u.Form2) : u.Form3;
        // Shown twice: the second showing opens where the first did.
        for (int showing = 0; showing < 2; ++showing) {
            QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
            QPoint seenAt;
            QSize seenSize;
            QTimer::singleShot(0, dialog, [&] {
                seenAt = dialog->pos();
                seenSize = dialog->size();
            });
            // exec() blocks in its own event loop until the dialog closes, so both timers have to
            // be set before it; they fire from inside that loop.
            dialog->exec();
            // pos() counts from the window frame, while size() leaves the frame out.
            QCOMPARE(seenAt, place);
            QCOMPARE(seenSize, client);
        }
    }

    // Alt and a caption's underlined letter: the control it belongs to acts
    // once; btnExit and Exit1 share "E&xit", and Alt+X is the menu item's.
    void mnemonics_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("key");
        // Pressed without Alt, and sent to the opened menu instead of the window.
        QTest::addColumn<int>("menuKey"); // then this letter in the menu opened, 0: none
        QTest::addColumn<QString>("control");
        QTest::newRow("Alt+F File menu") << "Form1" << int(Qt::Key_F) << 0 << "File1";
        QTest::newRow("Alt+I Find menu") << "Form1" << int(Qt::Key_I) << 0 << "FindText";
        QTest::newRow("Alt+A About") << "Form1" << int(Qt::Key_A) << 0 << "About1";
        QTest::newRow("Alt+P Print") << "Form1" << int(Qt::Key_P) << 0 << "Print1";
        QTest::newRow("Alt+X Exit") << "Form1" << int(Qt::Key_X) << 0 << "Exit1";
        QTest::newRow("File, C Copy") << "Form1" << int(Qt::Key_F) << int(Qt::Key_C) << "Copy1";
        QTest::newRow("File, M Move") << "Form1" << int(Qt::Key_F) << int(Qt::Key_M) << "Move1";
        QTest::newRow("File, D Delete") << "Form1" << int(Qt::Key_F) << int(Qt::Key_D) << "Delete1";
        QTest::newRow("Find, I Find") << "Form1" << int(Qt::Key_I) << int(Qt::Key_I) << "Find";
        QTest::newRow("Find, N Find Next") << "Form1" << int(Qt::Key_I) << int(Qt::Key_N) << "FindNext1";
        QTest::newRow("Form2 Alt+O") << "Form2" << int(Qt::Key_O) << 0 << "btnOK";
        QTest::newRow("Form2 Alt+C") << "Form2" << int(Qt::Key_C) << 0 << "btnCancel";
    }
    // Sends the key to an active window and counts the signal of the named target, which may be a
    // menu, an action or a button. A program is built for each row because the rows close windows
    // and cut connections.
    void mnemonics()
    {
        QFETCH(QString, window);
        QFETCH(int, key);
        QFETCH(int, menuKey);
        QFETCH(QString, control);
        m_program->State().Form1->hide();
        TKelmora program;
        program.CreateForms();
        TForm1 *f = program.MainForm();
        QWidget *win = window == QLatin1String("Form1") ? static_cast<QWidget *>(f) : program.State().Form2;
        // The commands themselves are not what is tested here: no dialogs.
        f->Print1->setEnabled(true);
        // Cuts only the connections from these actions to the main window; they still emit
        // triggered, which the spy below counts. Exit1 is left out because its effect, the window
        // closing, is checked further down.
        for (QAction *command : {f->Print1, f->Copy1, f->Move1, f->Delete1, f->Find, f->FindNext1})
            QObject::disconnect(command, nullptr, f, nullptr);
        QObject *target = win->findChild<QObject *>(control);
        QVERIFY(target);
        // What counts as acting depends on the target: an action is triggered, a menu is about to
        // show, and anything else is taken to be a button that is clicked.
        std::unique_ptr<QSignalSpy> spy;
        if (auto *action = qobject_cast<QAction *>(target))
            spy = std::make_unique<QSignalSpy>(action, &QAction::triggered);
        else if (auto *menu = qobject_cast<QMenu *>(target))
            spy = std::make_unique<QSignalSpy>(menu, &QMenu::aboutToShow);
        else
            spy = std::make_unique<QSignalSpy>(qobject_cast<QAbstractButton *>(target), &QAbstractButton::clicked);
        // Watched in every row. In the Alt+X row it shows that the button with the same caption
        // did not act along with the menu item.
        QSignalSpy exitButton(f->btnExit, &QAbstractButton::clicked);
        win->show();
        win->activateWindow();
        // Qt gives shortcuts to the active window only, so a key sent earlier could be lost.
        QVERIFY(QTest::qWaitForWindowActive(win));
        QTest::keyClick(win, Qt::Key(key), Qt::AltModifier);
        if (menuKey) {
            QMenu *menu = key == Qt::Key_F ? f->File1 : f->FindText;
            QTRY_VERIFY(menu->isVisible());
            QTest::keyClick(menu, Qt::Key(menuKey));
        }
        QTRY_COMPARE(spy->count(), 1);
        // The check before returns as soon as the count is 1. The pause gives a second, unwanted
        // signal time to arrive before the count is read again.
        QTest::qWait(50);
        QCOMPARE(spy->count(), 1);
        QCOMPARE(exitButton.count(), 0);
        if (control == QLatin1String("Exit1"))
            QVERIFY(!f->isVisible());
        // Both buttons close Form2; DestCancelled tells them apart: false after Alt+O, true after
        // Alt+C.
        if (window == QLatin1String("Form2")) {
            QVERIFY(!win->isVisible());
            QCOMPARE(program.State().DestCancelled, control == QLatin1String("btnCancel"));
        }
        // In the rows where the menu itself is the target nothing was chosen from it, so the popup
        // is still open and has to be closed.
        if (auto *menu = qobject_cast<QMenu *>(target))
            menu->close();
        m_program->State().Form1->show();
    }

    // In a folder of one picture, each selecting key shows it, as a click
    // does; the Delete key asks before deleting, the Period key (Qt's 46) is
    // not the Delete key.
    void keysInTheMainWindow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("shown"); // the picture opened
        QTest::addColumn<QString>("panel"); // status panel 2 afterwards; empty: as before
        QTest::addColumn<QString>("boxes");
        // The first pair spells out its type and the braces after it take the same one.
        for (auto [name, key] : {std::pair{"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"PageUp", Qt::Key_PageUp},
                 {"PageDown", Qt::Key_PageDown}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"Space", Qt::Key_Space}})
            QTest::newRow(name) << int(key) << int(Qt::NoModifier) << true << "Selected: 1"
                                << "";
        QTest::newRow("Shift+End") << int(Qt::Key_End) << int(Qt::ShiftModifier) << true << "Selected: 1"
                                   << "";
        QTest::newRow("Ctrl+Home moves the focus mark only")
            << int(Qt::Key_Home) << int(Qt::ControlModifier) << false << "Selected: 0"
            << "";
        // With the picture marked by program: no picture opened, no event.
        QTest::newRow("Delete asks") << int(Qt::Key_Delete) << int(Qt::NoModifier) << false << ""
                                     << "Confirm";
        QTest::newRow("Period is not Delete") << int(Qt::Key_Period) << int(Qt::NoModifier) << false << ""
                                              << "";
    }
    // Each row gets a fresh directory with one real picture and a fresh program, then a single key
    // sent to the file list. Caption, status panel and boxes are compared with the row.
    void keysInTheMainWindow()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, shown);
        QFETCH(QString, panel);
        QFETCH(QString, boxes);
        m_program->State().Form1->hide();
        QTemporaryDir dir;
        QVERIFY(test::WriteBytes(dir.filePath(QStringLiteral("only.bmp")), test::MakeBmp(4, 3)));
        // This is the directory shared by the other tests, not the one kept in m_oldCwd.
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        {
            // The inner block ends the program before the current directory is switched back and
            // the row's directory is removed.
            TKelmora program;
            program.CreateForms();
            TForm1 *f = program.MainForm();
            // The caption and the panel text before the key are what a row expects when no picture
            // opens.
            const QString caption = f->windowTitle();
            const QString panelBefore = f->StatusBar1->Panels(2).Text();
            // The Period row gets the same selection as the Delete row. With nothing selected, the
            // missing question would prove nothing about the key.
            if (key == Qt::Key_Delete || key == Qt::Key_Period)
                f->FLB->SetSelected(0, true);
            test::DialogScript script(program.State());
            QTest::keyClick(f->FLB, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QTRY_COMPARE(script.kinds().join(QLatin1Char(' ')), boxes.isEmpty() ? QString() : QStringLiteral("box"));
            QStringList titles;
            for (const test::Showing &box : script.shown())
                titles << box.title;
            QCOMPARE(titles.join(QLatin1Char(' ')), boxes);
            QCOMPARE(f->windowTitle(), shown ? QStringLiteral("only.bmp") : caption);
            QCOMPARE(f->StatusBar1->Panels(2).Text(), panel.isEmpty() ? panelBefore : panel);
            // Holds in the Delete row too: the test goes as far as the question, and the file must
            // still be there.
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("only.bmp"))));
        }
        QDir::setCurrent(oldCwd);
        m_program->State().Form1->show();
    }

    // While files are copied, "Copying files..." and the bar are on screen:
    // above the memo they lie on. The summary box comes while both are shown.
    void copyShowsLabelAndBar()
    {
        m_program->State().Form1->hide();
        test::CopyMoveFixture fx;
        QVERIFY(fx.make());
        QVERIFY(fx.run());
        TForm1 *f = fx.form();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        fx.select({QStringLiteral("a.bmp"), QStringLiteral("b.bmp"), QStringLiteral("c.bmp")});
        // Filled from inside the summary box's step and examined after the copy has returned, so
        // they are declared outside the lambda that captures them by reference.
        QImage window, label, bar;
        QRect labelAt, barAt;
        test::DialogScript script(fx.state());
        // The first step answers the destination dialog, the second runs on the summary box. It
        // must take the pictures before pressing Ok, because the label and the bar are hidden once
        // the copy has ended.
        script.then(test::DialogScript::Ok(fx.dest)).then([&](QWidget *box) {
            window = f->grab().toImage();
            label = f->Label2->grab().toImage();
            bar = f->ProgressBar1->grab().toImage();
            // The positions are mapped to the main window, so they can be used as offsets into its
            // picture.
            labelAt = QRect(f->Label2->mapTo(f, QPoint(0, 0)), f->Label2->size());
            barAt = QRect(f->ProgressBar1->mapTo(f, QPoint(0, 0)), f->ProgressBar1->size());
            test::DialogScript::Press(QMessageBox::Ok)(box);
        });
        fx.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(test::SummaryCount(script), 3);
        QVERIFY(!window.isNull());
        // One common format without alpha, so that equal colours compare as equal pixel values.
        window = window.convertToFormat(QImage::Format_RGB32);
        label = label.convertToFormat(QImage::Format_RGB32);
        bar = bar.convertToFormat(QImage::Format_RGB32);
        // The label's text: its dark pixels show in the window as well.
        int textPixels = 0, textShown = 0;
        for (int y = 0; y < label.height(); ++y)
            for (int x = 0; x < label.width(); ++x)
                if (qGray(label.pixel(x, y)) < 96) {
                    ++textPixels;
                    // The limit is looser here, 128 against 96, so a slightly lighter rendering in
                    // the window still counts as the text being shown.
                    textShown += qGray(window.pixel(labelAt.x() + x, labelAt.y() + y)) < 128 ? 1 : 0;
                }
        // A label with hardly any dark pixels would make the ratio below meaningless.
        QVERIFY(textPixels > 30);
        // At least nine tenths, in whole numbers: of 200 dark pixels 180 must show. Under the
        // memo, the label's text would be missing from the window.
        QVERIFY2(
            textShown * 10 >= textPixels * 9, qPrintable(QStringLiteral("%1 of %2").arg(textShown).arg(textPixels)));
        // The bar, full after three files: the window shows it whole.
        int same = 0;
        for (int y = 0; y < bar.height(); ++y)
            for (int x = 0; x < bar.width(); ++x)
                same += window.pixel(barAt.x() + x, barAt.y() + y) == bar.pixel(x, y) ? 1 : 0;
        // For a bar of 319 by 16 that is 5104 pixels, of which at least 4594 must be the same.
        QVERIFY2(same * 10 >= bar.width() * bar.height() * 9, qPrintable(QString::number(same)));
        QVERIFY(!f->Label2->isVisible() && !f->ProgressBar1->isVisible());
        fx.stop();
        m_program->State().Form1->show();
    }

    void tabStops()
    {
        TForm1 *f = m_program->MainForm();
        QList<QWidget *> stops;
        // findChildren goes down the whole tree, so the parent test keeps only direct children of
        // the central widget and leaves out the inner parts of lists and the memo. isVisibleTo
        // drops controls hidden in the layout.
        for (QWidget *w : f->centralWidget()->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(f) && w->parentWidget() == f->centralWidget())
                stops << w;
        QCOMPARE(stops.size(), 2);
        QVERIFY(stops.contains(f->FLB));
        QVERIFY(stops.contains(f->txtDesc));
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code is included after it.
KELMORA_TEST_MAIN(FormsTest)
#include "tst_forms.moc"
