// The modules: found from a program of the build folder, opened once, a
// clear error when missing, and the libraries an ELF object needs read from
// its file (what the start-up learns of libheif's decoders without loading
// it).
#include "platform/Errors.h"
#include "platform/digest/Sha256.h"
#include "platform/metadata/MetadataModule.h"
#include "platform/picture/Heif.h"
#include "platform/picture/Jpeg.h"
#include "platform/picture/JpegCodec.h"
#include "platform/picture/JpegXl.h"
#include "platform/picture/ReaderModule.h"
#include "platform/print/PrintModule.h"
#include "platform/print/Printer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmora;

namespace {

// Compares beginnings because needed libraries carry a version after the name: "libheif.so" finds
// "libheif.so.1". Keeping ".so" in the prefix stops "libjxl.so" from matching "libjxl_threads.so".
// An empty prefix matches any name at all.
bool anyStartsWith(const QByteArrayList &names, const QByteArray &prefix)
{
    return std::any_of(names.begin(), names.end(), [&](const QByteArray &n) { return n.startsWith(prefix); });
}

} // namespace

// Most checks read the list of needed libraries from the files without loading them. The tests for
// errors go through the real lookup, one of them in a second process that runs from a folder
// without modules.
class TestReaderModule : public QObject {
    Q_OBJECT
private slots:
    void modulesNeedTheirLibraryAndNoCopyOfTheProgram_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<QByteArray>("qt");
        // A module that must bring two libraries has two rows, as the metadata module does. An
        // empty last column means that no Qt library is asked for.
        QTest::newRow("heif") << QByteArray(HeifModuleFile) << QByteArray("libheif.so") << QByteArray("libQt6Gui.so");
        QTest::newRow("jxl") << QByteArray(JpegXlModuleFile) << QByteArray("libjxl.so") << QByteArray("libQt6Gui.so");
        QTest::newRow("metadata exiv2") << QByteArray(MetadataModuleFile) << QByteArray("libexiv2.so")
                                        << QByteArray("libQt6Gui.so");
        QTest::newRow("metadata lcms2") << QByteArray(MetadataModuleFile) << QByteArray("liblcms2.so")
                                        << QByteArray("libQt6Gui.so");
        QTest::newRow("jpeg") << QByteArray(JpegModuleFile) << QByteArray("libjpeg.so") << QByteArray();
        QTest::newRow("digest") << QByteArray(DigestModuleFile) << QByteArray("libcrypto.so") << QByteArray();
        QTest::newRow("print") << QByteArray(PrintModuleFile) << QByteArray("libQt6PrintSupport.so")
                               << QByteArray("libQt6Widgets.so");
    }
    void modulesNeedTheirLibraryAndNoCopyOfTheProgram()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, library);
        QFETCH(QByteArray, qt);
        const QByteArray path = ReaderModulePath(file.constData());
        // The exact path is compared, so that the lists read below belong to the modules of this
        // build and not to copies found elsewhere.
        QCOMPARE(path, QByteArray(KELMORA_BINARY_DIR "/modules/") + file);
        const QByteArrayList needed = NeededLibraries(path);
        QVERIFY2(anyStartsWith(needed, library), needed.join(' ').constData());
        if (!qt.isEmpty())
            QVERIFY(anyStartsWith(needed, qt));
        QVERIFY(!anyStartsWith(needed, "libkelmora"));
    }

    // The program starts without the codecs' libraries, nor exiv2 and lcms2,
    // libjpeg, libcrypto or Qt's print support.
    void programNeedsNoCodecLibrary()
    {
        const QByteArrayList needed = NeededLibraries(KELMORA_BINARY_DIR "/app/Kelmora");
        // Guards the checks that follow: NeededLibraries() returns an empty list for a file it
        // cannot read, and an empty list would pass all of them.
        QVERIFY(anyStartsWith(needed, "libQt6Widgets.so"));
        for (const char *codec : {"libheif.so", "libjxl.so", "libjxl_threads.so", "libhwy.so", "libde265.so", "libdav1d.so",
                 "libexiv2.so", "liblcms2.so", "libjpeg.so", "libcrypto.so", "libQt6PrintSupport.so"})
            QVERIFY2(!anyStartsWith(needed, codec), codec);
    }

    // A program that finds none of its modules (this test, copied to a folder
    // of its own) tells which one is missing where it needs it, and goes on.
    void missingModulesAreClearErrors()
    {
        // This test runs twice. The outer run starts a copy of the program with the variable set,
        // and that copy takes this branch, where the modules are out of reach.
        if (qEnvironmentVariableIsSet("KELMORA_NO_MODULES_HERE")) {
            try {
                TJPEGImage jpeg;
                // Just the start and end markers of a JPEG. No picture is needed, as the missing
                // module has to be reported before any decoding.
                jpeg.LoadFromBytes(QByteArray("\xff\xd8\xff\xd9", 4));
                QFAIL("no error");
            } catch (const EInvalidGraphic &e) {
                QCOMPARE(e.Message(), QStringLiteral("The JPEG reader cannot be loaded: kelmora-jpeg.so: not found"));
            }
            try {
                TPrinter printer;
                QFAIL("no error");
            } catch (const EPrinter &e) {
                QCOMPARE(
                    e.Message(), QStringLiteral("The print support cannot be loaded: kelmora-print.so: not found"));
            }
            unsigned char digest[32];
            // Must come before the first call. The test fails if this exact warning does not
            // arrive.
            QTest::ignoreMessage(QtWarningMsg, "The digest module cannot be loaded: kelmora-digest.so: not found");
            QVERIFY(!Sha256("x", 1, digest));
            // Unlike the JPEG reader and the printer, the digest reports a missing module by
            // returning false and throws nothing.
            QVERIFY(!Sha256("x", 1, digest)); // told once
            // Without this return the copy would go on to start a copy of itself.
            return;
        }
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("tst_readermodule"));
        // QFile::copy keeps the permissions, so the copy can be run. From its new folder it finds
        // no modules beside it.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Added to a copy of the present environment, because setProcessEnvironment() replaces
        // everything the child would otherwise inherit, library paths included.
        env.insert(QStringLiteral("KELMORA_NO_MODULES_HERE"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        // Naming the function limits the child to this one test, and a maximum of 0 lifts the
        // limit on warnings.
        run.start(copy,
            {QStringLiteral("-maxwarnings"), QStringLiteral("0"), QStringLiteral("missingModulesAreClearErrors")});
        QVERIFY(run.waitForFinished(60000));
        // A Qt test program exits with its number of failures, so 0 means that the checks in the
        // branch above passed. The exit status catches a crash, and the child's output becomes the
        // failure message.
        QVERIFY2(
            run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAllStandardOutput().constData());
    }

    void notAnElfObject_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QFile module(QStringLiteral(KELMORA_BINARY_DIR "/modules/") + QLatin1String(HeifModuleFile));
        QVERIFY(module.open(QIODevice::ReadOnly));
        const QByteArray whole = module.readAll();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("#!/bin/sh\nexit 0\n");
        // A 64-bit ELF header is 64 bytes long, so this keeps the header whole while the program
        // headers it points to are gone.
        QTest::newRow("header only") << whole.left(64);
        // Program headers take 56 bytes each. If they follow the file header directly, two end at
        // byte 176 and the third is cut off at 200.
        QTest::newRow("program headers cut") << whole.left(200);
        QByteArray otherClass = whole;
        // Only the class byte changes. The rest is still the whole module, so the class alone must
        // make the reader give up.
        otherClass[4] = 1; // ELFCLASS32
        QTest::newRow("32-bit") << otherClass;
    }
    void notAnElfObject()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("object.so")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // Closing writes out what QFile still holds in its buffer. Without it the reader could
        // find a shorter file than the row describes.
        f.close();
        QCOMPARE(NeededLibraries(QFile::encodeName(f.fileName())), QByteArrayList());
    }

    void missingModuleOrFunctionIsAnError()
    {
        QCOMPARE(NeededLibraries("/nonexistent/object.so"), QByteArrayList());
        QCOMPARE(ReaderModulePath("kelmora-none.so"), QByteArray());
        QString error;
        QCOMPARE(ReaderModuleSymbol("kelmora-none.so", "Anything", &error), nullptr);
        QCOMPARE(error, QStringLiteral("kelmora-none.so: not found"));
        // Cleared so that the next check cannot pass on text left from the call before.
        error.clear();
        QCOMPARE(ReaderModuleSymbol(HeifModuleFile, "KelmoraNoSuchFunction", &error), nullptr);
        QVERIFY2(error.contains(QLatin1String("KelmoraNoSuchFunction")), qPrintable(error));
        // The module itself opened, and fits this program.
        error.clear();
        // The header's declaration supplies the function type. Inside decltype the name is not
        // evaluated, so the test does not have to link against the module.
        const auto decoders = reinterpret_cast<decltype(&KelmoraHeifDecoders)>(
            ReaderModuleSymbol(HeifModuleFile, "KelmoraHeifDecoders", &error));
        QVERIFY2(decoders, qPrintable(error));
        // Both bits have to be set, so a libheif that offers only one of the two decoders fails
        // here.
        QCOMPARE(decoders(), HeifHevcDecoder | HeifAv1Decoder);
    }
};

QTEST_GUILESS_MAIN(TestReaderModule)
#include "tst_readermodule.moc"
