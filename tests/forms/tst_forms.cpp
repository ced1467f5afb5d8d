// The five window layouts as the program shows them: places, captions, fonts
// (pixel heights), colours, menu items and hints, tab stops.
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
#include <QTemporaryDir>

using namespace kelmora;

class FormsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TKelmora> m_program;
    QString m_oldCwd;

    QWidget *find(QWidget *window, const char *name)
    {
        QWidget *w = window->findChild<QWidget *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }

private slots:
    void initTestCase()
    {
        m_oldCwd = QDir::currentPath();
        m_tmp = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(m_tmp->path());
        m_program = std::make_unique<TKelmora>();
        m_program->CreateForms();
        for (QWidget *w : QApplication::topLevelWidgets())
            w->ensurePolished();
    }
    void cleanupTestCase()
    {
        m_program.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void controls_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("pixelSize"); // 0: not checked
        QTest::addColumn<QString>("text"); // empty: not checked
        auto row = [](const char *win, const char *name, QRect g, int px, const char *text = "") {
            QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(QLatin1String(win), QLatin1String(name))))
                << QString::fromLatin1(win) << QString::fromLatin1(name) << g << px << QString::fromUtf8(text);
        };
        row("Form1", "Label1", QRect(169, -7, 376, 47), 32, "Kelmora");
        row("Form1", "Image1", QRect(160, 33, 625, 432), 0);
        row("Form1", "lblCO", QRect(0, 8, 177, 25), 13);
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
        row("Form2", "FLB", QRect(16, 24, 25, 33), 10);
        row("Form3", "Label1", QRect(7, 20, 434, 78), 16,
            "I am trying to copy some files, as you requested. However, one of the files that you wish to copy "
            "already exists in the destination directory. What would you like me to do?");
        row("Form3", "FN", QRect(100, 111, 267, 24), 10, "FN");
        row("Form3", "btn1", QRect(100, 143, 267, 27), 16, "Replace that file");
        row("Form3", "btn2", QRect(100, 182, 267, 27), 16, "Skip this file");
        row("Form3", "btn3", QRect(100, 221, 267, 27), 16, "Replace all files (don't ask again)");
        row("Form3", "btn4", QRect(100, 260, 267, 27), 16, "Copy all files, but replace NONE");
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
        QWidget *win = window == QLatin1String("Form1") ? static_cast<QWidget *>(u.Form1)
            : window == QLatin1String("AboutBox")       ? static_cast<QWidget *>(u.AboutBox)
            : window == QLatin1String("Form2")          ? static_cast<QWidget *>(u.Form2)
            : window == QLatin1String("Form3")          ? static_cast<QWidget *>(u.Form3)
                                                        : static_cast<QWidget *>(u.Form4);
        QWidget *w = find(win, qPrintable(name));
        QVERIFY(w);
        w->ensurePolished();
        QCOMPARE(w->geometry(), geometry);
        if (pixelSize)
            QCOMPARE(w->font().pixelSize(), pixelSize);
        if (!text.isEmpty()) {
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

    void fontsAndColours()
    {
        TForm1 *f = m_program->MainForm();
        QVERIFY(f->btnExit->font().bold());
        QCOMPARE(f->btnExit->palette().color(QPalette::ButtonText), QColor(Qt::red));
        QCOMPARE(f->Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(f->Label1->font().family(), QStringLiteral("Partridge"));
        QCOMPARE(m_program->State().AboutBox->ProductName->palette().color(QPalette::WindowText), QColor(Qt::blue));
        QCOMPARE(m_program->State().Form3->btn1->palette().color(QPalette::ButtonText), QColor(Qt::darkGreen));
        // The window font of the main window: 10 pixels.
        QCOMPARE(f->ProgressBar1->font().pixelSize(), 10);
    }

    void windows()
    {
        Unit1State &u = m_program->State();
        QCOMPARE(u.AboutBox->windowTitle(), QStringLiteral("About Kelmora"));
        QCOMPARE(u.AboutBox->size(), QSize(418, 321));
        QCOMPARE(u.Form2->windowTitle(), QStringLiteral("Kelmora Copy/Move destination"));
        QCOMPARE(u.Form3->windowTitle(), QStringLiteral("Warning: Source file exists on destination directory"));
        QCOMPARE(u.Form4->windowTitle(), QStringLiteral("Find "));
        QCOMPARE(u.Form4->size(), QSize(354, 194));
        QVERIFY(u.Form4->OKBtn->isDefault());
        QVERIFY(u.AboutBox->OKButton->isDefault());
        QVERIFY(!u.Form2->btnOK->isDefault() && !u.Form2->btnOK->autoDefault());
        QVERIFY(!u.Form3->FN->isEnabled());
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
        // The layout's items come first; commands added later follow them.
        QCOMPARE(f->File1->actions(), (QList<QAction *>{f->Copy1, f->Move1, f->Delete1, f->Rename1}));
        QCOMPARE(f->FindText->actions(), (QList<QAction *>{f->Find, f->FindNext1, f->FindInFolders1}));
        QCOMPARE(f->Find->text(), QStringLiteral("F&ind"));
        QCOMPARE(f->FindNext1->text(), QStringLiteral("Find &Next"));
        QCOMPARE(f->About1->toolTip(), QStringLiteral("Tell us about Kelmora"));
        QCOMPARE(f->Print1->toolTip(), QStringLiteral("Print the current image"));
        QCOMPARE(f->Exit1->toolTip(), QStringLiteral("Exit the program"));
        QVERIFY(!f->Print1->isEnabled());
        // The empty last item does nothing when chosen.
        QVERIFY(f->isVisible());
        bar.last()->trigger();
        QVERIFY(f->isVisible());
    }

    void tabStops()
    {
        TForm1 *f = m_program->MainForm();
        QList<QWidget *> stops;
        for (QWidget *w : f->centralWidget()->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(f) && w->parentWidget() == f->centralWidget())
                stops << w;
        QCOMPARE(stops.size(), 2);
        QVERIFY(stops.contains(f->FLB));
        QVERIFY(stops.contains(f->txtDesc));
    }
};

KELMORA_TEST_MAIN(FormsTest)
#include "tst_forms.moc"
