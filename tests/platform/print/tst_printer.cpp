// The printer object's document rules, on a device that needs no print server
// (the test runs with CUPS_SERVER naming a socket where nothing listens).
#include "platform/Errors.h"
#include "platform/print/Printer.h"

#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmora;

class PrinterTest : public QObject {
    Q_OBJECT
private slots:
    void noPrinterInstalled()
    {
        TPrinter printer;
        try {
            printer.SelectCurrentPrinter();
            QFAIL("no error");
        } catch (const EPrinter &e) {
            QCOMPARE(e.Message(), QStringLiteral("There is no default printer currently selected"));
        }
        QVERIFY(!printer.Printing());
    }

    void secondDocumentWhilePrinting()
    {
        QTemporaryDir dir;
        TPrinter printer;
        printer.Device().setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
        printer.BeginDoc();
        QVERIFY(printer.Printing());
        try {
            printer.BeginDoc();
            QFAIL("no error");
        } catch (const EPrinter &e) {
            QCOMPARE(e.Message(), QStringLiteral("Printing in progress"));
        }
        // The first document goes on and is completed.
        QVERIFY(printer.Printing());
        printer.Canvas().fillRect(QRect(0, 0, 100, 100), Qt::black);
        printer.EndDoc();
        QVERIFY(!printer.Printing());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("page.pdf"))).size() > 0);
        // Ending again does nothing.
        printer.EndDoc();
        QVERIFY(!printer.Printing());
    }

    void beginFails()
    {
        QTemporaryDir dir;
        TPrinter printer;
        printer.Device().setOutputFileName(dir.filePath(QStringLiteral("missing/page.pdf")));
        try {
            printer.BeginDoc();
            QFAIL("no error");
        } catch (const EPrinter &e) {
            QCOMPARE(e.Message(), QStringLiteral("Printer selected is not valid"));
        }
        QVERIFY(!printer.Printing());
        QVERIFY_THROWS_EXCEPTION(EPrinter, printer.Canvas());
        // Nothing is left half open: the next document begins.
        printer.Device().setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
        printer.BeginDoc();
        QVERIFY(printer.Printing());
        printer.EndDoc();
    }

    // The page is the printable area in device pixels, at the printer's resolution.
    void pageIsThePrintableArea()
    {
        QTemporaryDir dir;
        TPrinter printer;
        QPrinter &device = printer.Device();
        device.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
        device.setResolution(600);
        device.setPageSize(QPageSize(QPageSize::A4));
        device.setPageMargins(QMarginsF(10, 20, 30, 40), QPageLayout::Millimeter);
        const QRect area = device.pageLayout().paintRectPixels(600);
        QCOMPARE(printer.PageWidth(), area.width());
        QCOMPARE(printer.PageHeight(), area.height());
        // A4 less 40 mm across and 60 mm down, at 600 per inch.
        // A4 less 40 mm across and 60 mm down, at 600 per inch (Qt's A4 is 595 x 842 points).
        QVERIFY(qAbs(printer.PageWidth() - 170 / 25.4 * 600) < 4);
        QVERIFY(qAbs(printer.PageHeight() - 237 / 25.4 * 600) < 4);
        device.setPageOrientation(QPageLayout::Landscape);
        QVERIFY(printer.PageWidth() > printer.PageHeight());
    }
};

QTEST_MAIN(PrinterTest)
#include "tst_printer.moc"
