// Printing through the real main window to a real print queue: a private CUPS
// server whose default queue is cups-pdf, its pages read back with pdftoppm.
#include "../../support/DialogScript.h"
#include "../../support/KelmoraTest.h"
#include "../../support/ProgramCase.h"
#include "PrintTestSupport.h"

#include "browse/PrintRect.h"
#include "platform/picture/ImageControl.h"
#include "platform/print/Printer.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <exiv2/exiv2.hpp>

using namespace kelmora;
using namespace kelmora::test;

class PrintCupsTest : public ProgramCase {
    Q_OBJECT

    // Shows a ".fill" picture of w x h in the main window.
    bool setPicture(int w, int h)
    {
        form()->OpenFile(WriteFill(m_tmp->path(), w, h));
        return form()->Image1->Picture().Width() == w && form()->Image1->Picture().Height() == h;
    }

    // Chooses Print with the print dialog confirmed; returns the texts of the
    // message boxes shown.
    QStringList printConfirmed(bool *dialogSeen = nullptr)
    {
        DialogScript boxes;
        boxes.then([dialogSeen](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            if (dialogSeen)
                *dialogSeen = dialog != nullptr;
            if (dialog)
                dialog->accept();
            else
                w->close();
        });
        form()->Print1Click();
        return boxes.texts();
    }

    // Where the printable area begins on the paper, in device pixels.
    QPoint areaOrigin()
    {
        QPrinter &device = form()->Printer().Device();
        return device.pageLayout().paintRectPixels(device.resolution()).topLeft();
    }

    // Checks that the page shows the picture exactly in expected (device
    // pixels on the paper) and nothing anywhere else: an overview of the page
    // at a low resolution, and the two corners at the printer's resolution,
    // each to within one pixel.
    QString checkPage(const QString &pdf, const QRect &expected)
    {
        const int dpi = form()->Printer().Device().resolution();
        const int low = 100;
        const QImage page = RenderPdf(pdf, low);
        if (page.isNull())
            return QStringLiteral("the page could not be rendered");
        const QRect overview = InkBox(page);
        const QRect scaled(QPoint(expected.left() * low / dpi, expected.top() * low / dpi),
            QPoint((expected.right() + 1) * low / dpi, (expected.bottom() + 1) * low / dpi));
        const QRect exact = PrintedRect(pdf, dpi, expected);
        auto within = [](const QRect &a, const QRect &b, int d) {
            return std::abs(a.left() - b.left()) <= d && std::abs(a.top() - b.top()) <= d
                && std::abs(a.right() - b.right()) <= d && std::abs(a.bottom() - b.bottom()) <= d;
        };
        if (within(overview, scaled, 1) && within(exact, expected, 1))
            return {};
        auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3 x %4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
        };
        return QStringLiteral("expected %1 (%2 at %3 dpi); printed %4, overview %5")
            .arg(text(expected), text(scaled))
            .arg(low)
            .arg(text(exact), text(overview));
    }

    // A 640 x 480 picture, red above and blue below.
    static QImage redOverBlue()
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::red);
        for (int y = 240; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                image.setPixel(x, y, qRgb(0, 0, 255));
        return image;
    }

    // The colours printed halfway along each edge of the picture, a quarter
    // of its size inside.
    struct Quarters {
        QColor left, right, top, bottom;
    };

    // Prints the picture shown, of w x h, checks that the page shows it
    // exactly in its print rectangle, and samples its colours. Returns what
    // went wrong, or nothing.
    QString printAndSample(int w, int h, Quarters *quarters)
    {
        const QStringList boxes = printConfirmed();
        if (!boxes.isEmpty())
            return boxes.join(QLatin1Char('\n'));
        const QString pdf = WaitForPdf();
        if (pdf.isEmpty())
            return QStringLiteral("no page was printed\n") + QString::fromUtf8(ServerLog());
        TPrinter &printer = form()->Printer();
        const QRect onPage = PrintRect(w, h, printer.PageWidth(), printer.PageHeight()).translated(areaOrigin());
        if (const QString fault = checkPage(pdf, onPage); !fault.isEmpty())
            return fault;
        const int dpi = printer.Device().resolution();
        const QImage page = RenderPdf(pdf, 100);
        auto at = [&](int x, int y) { return QColor(page.pixel(x * 100 / dpi, y * 100 / dpi)); };
        const QPoint c = onPage.center();
        quarters->left = at(onPage.left() + onPage.width() / 4, c.y());
        quarters->right = at(onPage.right() - onPage.width() / 4, c.y());
        quarters->top = at(c.x(), onPage.top() + onPage.height() / 4);
        quarters->bottom = at(c.x(), onPage.bottom() - onPage.height() / 4);
        return {};
    }

    // The colours pass through the printer's filters: near enough.
    static bool isRed(const QColor &c) { return c.red() > 230 && c.blue() < 25; }
    static bool isBlue(const QColor &c) { return c.blue() > 230 && c.red() < 25; }

private slots:
    void initTestCase()
    {
        QVERIFY2(!CupsDir().isEmpty(), "KELMORA_CUPS_DIR is not set");
        QVERIFY2(QFileInfo::exists(CupsDir() + QStringLiteral("/cups.sock")), "the CUPS server is not running");
        RegisterFillKind();
    }

    void init()
    {
        ClearPdfFiles();
        beginCase();
        QVERIFY(createProgramIn(m_tmp->path()));
    }

    void cleanup() { endCase(); }

    void printsAtTheTopLeft_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("small wide: page width") << 700 << 300;
        QTest::newRow("small tall: page height") << 300 << 700;
        QTest::newRow("large: reduced") << 20000 << 10000;
    }
    void printsAtTheTopLeft()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QVERIFY(setPicture(w, h));
        bool dialogSeen = false;
        QCOMPARE(printConfirmed(&dialogSeen), QStringList());
        QVERIFY(dialogSeen);
        QVERIFY(!form()->Printer().Printing());
        QCOMPARE(form()->Printer().Device().printerName(), QStringLiteral("PDF"));

        const QString pdf = WaitForPdf();
        QVERIFY2(!pdf.isEmpty(), ("no page was printed\n" + ServerLog()).constData());
        TPrinter &printer = form()->Printer();
        const QRect expected = PrintRect(w, h, printer.PageWidth(), printer.PageHeight());
        QVERIFY(expected.width() > 1000 && expected.height() > 1000);
        QVERIFY(expected.width() == printer.PageWidth() || expected.height() == printer.PageHeight());
        const QString fault = checkPage(pdf, expected.translated(areaOrigin()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A real bitmap file opened as the user opens it: stretched into the
    // rectangle the right way up (red above, blue below).
    void bitmapFile()
    {
        const QString path = m_tmp->filePath(QStringLiteral("two colours.bmp"));
        QVERIFY(redOverBlue().save(path, "BMP"));
        form()->OpenFile(path);
        QCOMPARE(form()->Image1->Picture().Width(), 640);
        QCOMPARE(PrintRect(640, 480, form()->Printer().PageWidth(), form()->Printer().PageHeight()).width(),
            form()->Printer().PageWidth());

        Quarters printed;
        const QString fault = printAndSample(640, 480, &printed);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(isRed(printed.top), qPrintable(printed.top.name()));
        QVERIFY2(isBlue(printed.bottom), qPrintable(printed.bottom.name()));
    }

    // A photo stored on its side with EXIF orientation 6 prints upright: its
    // upright size (480 x 640) fills the page's height, its stored top (red)
    // on the right.
    void rotatedPhotoUpright()
    {
        const QString path = m_tmp->filePath(QStringLiteral("turned.jpg"));
        QVERIFY(redOverBlue().save(path, "JPEG", 95));
        {
            Exiv2::Image::AutoPtr file = Exiv2::ImageFactory::open(path.toStdString());
            file->readMetadata();
            file->exifData()["Exif.Image.Orientation"] = uint16_t(6);
            file->writeMetadata();
        }
        form()->OpenFile(path);
        QCOMPARE(form()->Image1->Picture().Width(), 480);
        QCOMPARE(form()->Image1->Picture().Height(), 640);

        Quarters printed;
        const QString fault = printAndSample(480, 640, &printed);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY2(isBlue(printed.left), qPrintable(printed.left.name()));
        QVERIFY2(isRed(printed.right), qPrintable(printed.right.name()));
    }

    // An icon keeps its standard size in device pixels, at the area's corner.
    void iconFile()
    {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::black);
        const QString path = m_tmp->filePath(QStringLiteral("black.ico"));
        QVERIFY(image.save(path, "ICO"));
        form()->OpenFile(path);
        QCOMPARE(form()->Image1->Picture().Width(), StandardIconSize);

        QCOMPARE(printConfirmed(), QStringList());
        const QString pdf = WaitForPdf();
        QVERIFY2(!pdf.isEmpty(), ("no page was printed\n" + ServerLog()).constData());
        const QString fault = checkPage(pdf, QRect(areaOrigin(), QSize(StandardIconSize, StandardIconSize)));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The printer setup's choices (landscape, margins) are kept for the next print.
    void setupIsKeptForPrint()
    {
        {
            DialogScript script;
            script.then([](QWidget *w) {
                auto *dialog = qobject_cast<QPageSetupDialog *>(w);
                if (!dialog) {
                    w->close();
                    return;
                }
                auto *landscape = dialog->findChild<QRadioButton *>(QStringLiteral("landscape"));
                auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unitCombo"));
                auto *left = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("leftMargin"));
                auto *top = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("topMargin"));
                if (landscape && units && left && top) {
                    landscape->click();
                    units->setCurrentIndex(units->findData(QVariant::fromValue(QPageLayout::Millimeter)));
                    left->setValue(20);
                    top->setValue(30);
                }
                dialog->accept();
            });
            form()->PrinterSetup1Click(form());
        }
        const QPageLayout layout = form()->Printer().Device().pageLayout();
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        QCOMPARE(qRound(layout.margins(QPageLayout::Millimeter).left()), 20);
        QCOMPARE(qRound(layout.margins(QPageLayout::Millimeter).top()), 30);

        QVERIFY(setPicture(400, 400));
        QCOMPARE(printConfirmed(), QStringList());
        QCOMPARE(form()->Printer().Device().pageLayout().orientation(), QPageLayout::Landscape);
        const QString pdf = WaitForPdf();
        QVERIFY2(!pdf.isEmpty(), ("no page was printed\n" + ServerLog()).constData());
        TPrinter &printer = form()->Printer();
        // A square on a landscape page: as high as the printable area.
        const QRect expected = PrintRect(400, 400, printer.PageWidth(), printer.PageHeight());
        QCOMPARE(expected.height(), printer.PageHeight());
        const int dpmm = qRound(printer.Device().resolution() / 25.4);
        QVERIFY(areaOrigin().x() > 15 * dpmm && areaOrigin().y() > 25 * dpmm);
        // The sheet stays portrait; the landscape page lies on it turned a
        // quarter, its top along the sheet's left edge.
        const QRect onPage = expected.translated(areaOrigin());
        const int paperWidth = printer.Device().pageLayout().fullRectPixels(printer.Device().resolution()).width();
        const QRect onSheet(QPoint(onPage.top(), paperWidth - 1 - onPage.right()),
            QPoint(onPage.bottom(), paperWidth - 1 - onPage.left()));
        const QString fault = checkPage(pdf, onSheet);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // No picture on show: the division fails, the document still ends with its
    // page empty.
    void noPictureEndsWithAnEmptyPage()
    {
        const QStringList texts = printConfirmed();
        QCOMPARE(texts, QStringList{QStringLiteral("Invalid floating point operation.")});
        QVERIFY(!form()->Printer().Printing());
        const QString pdf = WaitForPdf();
        QVERIFY2(!pdf.isEmpty(), ("the document was not ended\n" + ServerLog()).constData());
        const QImage page = RenderPdf(pdf, 75);
        QVERIFY(!page.isNull());
        QCOMPARE(InkBox(page), QRect());

        // The printer object goes on: the next print is whole.
        ClearPdfFiles();
        QVERIFY(setPicture(640, 480));
        QCOMPARE(printConfirmed(), QStringList());
        const QString next = WaitForPdf();
        QVERIFY2(!next.isEmpty(), ServerLog().constData());
        TPrinter &printer = form()->Printer();
        const QRect expected = PrintRect(640, 480, printer.PageWidth(), printer.PageHeight());
        const QString fault = checkPage(next, expected.translated(areaOrigin()));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void zeroHeight()
    {
        QVERIFY(setPicture(5, 0));
        QCOMPARE(printConfirmed(), QStringList{QStringLiteral("Floating point division by zero.")});
        QVERIFY2(!WaitForPdf().isEmpty(), ServerLog().constData());
    }

    void cancelPrintsNothing()
    {
        QVERIFY(setPicture(100, 100));
        const int jobsBefore = Jobs(true).size();
        DialogScript boxes;
        boxes.then([](QWidget *w) {
            if (auto *dialog = qobject_cast<QPrintDialog *>(w))
                dialog->reject();
            else
                w->close();
        });
        form()->Print1Click();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(Jobs(true).size(), jobsBefore);
        QVERIFY(!form()->Printer().Printing());
    }

    // The copies chosen are made by the printer from the one page drawn.
    void copies()
    {
        QVERIFY(setPicture(300, 200));
        DialogScript boxes;
        int spinBoxes = 0;
        boxes.then([&spinBoxes](QWidget *w) {
            auto *dialog = qobject_cast<QPrintDialog *>(w);
            if (!dialog) {
                w->close();
                return;
            }
            if (auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"))) {
                ++spinBoxes;
                copies->setValue(3);
            }
            dialog->accept();
        });
        form()->Print1Click();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(spinBoxes, 1);
        QCOMPARE(form()->Printer().Device().copyCount(), 3);
        const QString pdf = WaitForPdf();
        QVERIFY2(!pdf.isEmpty(), ServerLog().constData());
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(10000));
        // cups-pdf's filters make the copies: one page each.
        const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
        QVERIFY2(QRegularExpression(QStringLiteral("^Pages:\\s+3$"), QRegularExpression::MultilineOption)
                     .match(text)
                     .hasMatch(),
            qPrintable(text));
    }

    // The dialog offers no printing to a file, no page range and no selection.
    void dialogOffersOnePrinterAndNoRange()
    {
        QVERIFY(setPicture(100, 100));
        QStringList printers;
        QStringList rangeControls;
        DialogScript script;
        script.then([&](QWidget *w) {
            for (auto *combo : w->findChildren<QComboBox *>(QStringLiteral("printers")))
                for (int i = 0; i < combo->count(); ++i)
                    printers << combo->itemText(i);
            // Open the options part, then look for what the user could pick.
            for (auto *b : w->findChildren<QPushButton *>())
                if (b->text().contains(QStringLiteral("Options")))
                    b->click();
            for (const char *name : {"printRange", "pagesRadioButton", "pagesLineEdit", "printCurrentPage",
                     "printSelection", "pageSetCombo"})
                if (auto *c = w->findChild<QWidget *>(QLatin1String(name)); c && c->isVisibleTo(w))
                    rangeControls << QLatin1String(name);
            if (auto *copies = w->findChild<QSpinBox *>(QStringLiteral("copies")))
                if (!copies->isVisibleTo(w))
                    rangeControls << QStringLiteral("copies hidden");
            static_cast<QDialog *>(w)->reject();
        });
        form()->Print1Click();
        QCOMPARE(printers, QStringList{QStringLiteral("PDF")});
        QCOMPARE(rangeControls, QStringList());
    }
};

KELMORA_TEST_MAIN(PrintCupsTest)
#include "tst_print_cups.moc"
