// An animated picture prints the frame on show, not its first frame: through
// the real main window to a private CUPS server's cups-pdf queue.
#include "../../support/DialogScript.h"
#include "../../support/KelmoraTest.h"
#include "../../support/ProgramCase.h"
#include "PrintTestSupport.h"

#include "browse/PrintRect.h"
#include "platform/picture/Animation.h"
#include "platform/picture/ImageControl.h"
#include "platform/print/Printer.h"

#include <QPrintDialog>
#include <QPrinter>

using namespace kelmora;
using namespace kelmora::test;

class PrintFrameTest : public ProgramCase {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!CupsDir().isEmpty(), "KELMORA_CUPS_DIR is not set");
        QVERIFY2(QFileInfo::exists(CupsDir() + QStringLiteral("/cups.sock")), "the CUPS server is not running");
    }

    void init()
    {
        ClearPdfFiles();
        beginCase();
        QVERIFY(createProgramIn(m_tmp->path()));
    }

    void cleanup() { endCase(); }

    void printsTheFrameShown_data()
    {
        // The fixtures' frames: red, green, blue, 100 ms each, for ever.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("gif, second frame") << "animated.gif" << 1 << QColor(0, 255, 0);
        QTest::newRow("webp, third frame") << "animated.webp" << 2 << QColor(0, 0, 255);
    }

    void printsTheFrameShown()
    {
        QFETCH(QString, file);
        QFETCH(int, frame);
        QFETCH(QColor, colour);
        const QString path = m_tmp->filePath(file);
        QVERIFY(QFile::copy(QStringLiteral(KELMORA_TEST_DATA "/photos/") + file, path));
        form()->OpenFile(path);
        auto *animation = dynamic_cast<TAnimation *>(form()->Image1->Picture().Graphic());
        QVERIFY(animation && animation->IsAnimated());
        // Held on the frame wanted (it comes round again every 300 ms if a
        // busy machine lets one pass), so that it is the frame on show while
        // the print dialog runs.
        QDeadlineTimer deadline(10000);
        while (animation->FrameNumber() != frame && !deadline.hasExpired())
            QTest::qWait(1);
        form()->Image1->StopAnimation();
        QCOMPARE(animation->FrameNumber(), frame);

        DialogScript boxes;
        boxes.then([](QWidget *w) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(w))
                dialog->accept();
            else
                w->close();
        });
        form()->Print1Click();
        QCOMPARE(boxes.texts(), QStringList());
        const QString pdf = WaitForPdf();
        QVERIFY2(!pdf.isEmpty(), ServerLog().constData());

        TPrinter &printer = form()->Printer();
        QPrinter &device = printer.Device();
        const int dpi = device.resolution();
        const QRect onPage = PrintRect(8, 8, printer.PageWidth(), printer.PageHeight())
                                 .translated(device.pageLayout().paintRectPixels(dpi).topLeft());
        const int low = 50;
        const QImage page = RenderPdf(pdf, low);
        QVERIFY(!page.isNull());
        const QColor printed(page.pixel(onPage.center().x() * low / dpi, onPage.center().y() * low / dpi));
        auto near = [](int a, int b) { return std::abs(a - b) <= 30; };
        QVERIFY2(near(printed.red(), colour.red()) && near(printed.green(), colour.green())
                && near(printed.blue(), colour.blue()),
            qPrintable(QStringLiteral("printed %1, expected %2").arg(printed.name(), colour.name())));
    }
};

KELMORA_TEST_MAIN(PrintFrameTest)
#include "tst_print_frame.moc"
