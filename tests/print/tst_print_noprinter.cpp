// Print with no printer installed: a private CUPS server without queues.
#include "../support/DialogScript.h"
#include "../support/KelmoraTest.h"
#include "PrintTestSupport.h"

#include "platform/picture/ImageControl.h"
#include "platform/print/Printer.h"

#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

// Prints a loaded 100 by 100 picture with no default printer and expects one error box and no job.
// Print1Click returns only after the box closes, which DialogScript's timer does from the box's
// event loop with a fallback button.
class PrintNoPrinterTest : public QObject {
    Q_OBJECT
private slots:
    void noDefaultPrinter()
    {
        // Without a server there could be no default printer either, so the result would prove
        // nothing about empty queues.
        QVERIFY2(QFileInfo::exists(CupsDir() + QStringLiteral("/cups.sock")), "the CUPS server is not running");
        QTemporaryDir tmp;
        const QString oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(tmp.path()));
        {
            // This scope destroys the script, then the program, before the jobs are listed.
            TKelmora program;
            program.CreateForms();
            RegisterFillKind();
            program.MainForm()->OpenFile(WriteFill(tmp.path(), 100, 100));
            QCOMPARE(program.MainForm()->Image1->Picture().Width(), 100);
            DialogScript boxes;
            program.MainForm()->Print1Click();
            // Only the error box: no print dialog.
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("There is no default printer currently selected.")});
            QCOMPARE(boxes.shown().first().title, QStringLiteral("Kelmora"));
            QVERIFY(!program.MainForm()->Printer().Printing());
        }
        // Leaves the temporary folder before tmp's destructor removes it.
        QDir::setCurrent(oldCwd);
        QCOMPARE(Jobs(true), QStringList());
    }
};

KELMORA_TEST_MAIN(PrintNoPrinterTest)
#include "tst_print_noprinter.moc"
