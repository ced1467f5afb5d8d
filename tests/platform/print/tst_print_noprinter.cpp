// Print with no printer installed: a private CUPS server without queues.
#include "../../support/DialogScript.h"
#include "../../support/KelmoraTest.h"
#include "../../support/ProgramCase.h"
#include "PrintTestSupport.h"

#include "platform/picture/ImageControl.h"
#include "platform/print/Printer.h"

#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

// Opens a picture in the real main window, chooses Print, and expects a single error box, a
// printer left idle and no job on the server.
class PrintNoPrinterTest : public ProgramCase {
    Q_OBJECT
private slots:
    // Qt Test runs this even when a failed check leaves the test early; after a full pass it is
    // the second endCase for the same case.
    void cleanup() { endCase(); }
    void noDefaultPrinter()
    {
        QVERIFY2(QFileInfo::exists(CupsDir() + QStringLiteral("/cups.sock")), "the CUPS server is not running");
        beginCase();
        QVERIFY(createProgramIn(m_tmp->path()));
        {
            RegisterFillKind();
            form()->OpenFile(WriteFill(m_tmp->path(), 100, 100));
            QCOMPARE(form()->Image1->Picture().Width(), 100);
            DialogScript boxes;
            form()->Print1Click();
            // Only the error box: no print dialog.
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("There is no default printer currently selected.")});
            QCOMPARE(boxes.shown().first().title, QStringLiteral("Kelmora"));
            QVERIFY(!form()->Printer().Printing());
        }
        endCase();
        // Finished jobs are listed too, so one that came and went still shows; an lpstat timeout
        // gives a line of text, which fails the comparison.
        QCOMPARE(Jobs(true), QStringList());
    }
};

KELMORA_TEST_MAIN(PrintNoPrinterTest)
#include "tst_print_noprinter.moc"
