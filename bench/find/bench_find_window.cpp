// Find and Find Next through the real main window over a folder of 100,000
// pictures, all described, whose only hit is the last record: the search, the
// look-up of the found name in the file list, opening and selecting the entry.
// Find's dialog is answered from a timer; its time to come up is reported apart.
// usage: bench_find_window [FOLDER_FOR_THE_FILES] [ROUNDS]
#include "app/Program.h"
#include "dialogs/Unit4.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace kelmora;

namespace {

constexpr int kFiles = 100000;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    InitializeApplication();
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-find-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench-find-XXXXXX"));
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 11;
    const QString dir = tmp.path() + QStringLiteral("/pics");
    QDir().mkpath(dir);
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray p = QFile::encodeName(dir + QStringLiteral("/picture%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return 1;
        ::close(fd);
    }
    QDir::setCurrent(dir);
    TKelmora program;
    program.CreateForms();
    TForm1 *f = program.MainForm();
    Unit1State &u = program.State();
    if (int(u.SourceDescs.Records.size()) != kFiles)
        return 1;
    for (int i = 0; i < kFiles; ++i) {
        const QString d = i == kFiles - 1 ? QStringLiteral("Harbour of Zanzibar at dusk")
                                          : QStringLiteral("Holiday %1: beach, sunset and the harbour").arg(i);
        u.SourceDescs.Records[size_t(i)].Description.Assign(ToAnsi(d));
    }
    u.Form4->Edit1->setText(QStringLiteral("zanzibar"));

    std::vector<double> next, find, dialog;
    for (int r = 0; r < rounds; ++r) {
        // Find Next from the first record.
        u.LastFoundIndex = 0;
        f->FLB->SetSelected(kFiles - 1, false);
        u.LastFile.clear();
        QElapsedTimer t;
        t.start();
        f->FindNext1Click(f);
        next.push_back(t.nsecsElapsed() / 1e6);
        if (u.LastFoundIndex != kFiles - 1 || !f->FLB->Selected(kFiles - 1))
            return 1;

        // Find: the dialog answered OK as soon as it is up.
        f->FLB->SetSelected(kFiles - 1, false);
        u.LastFoundIndex = 0;
        u.LastFile.clear();
        qint64 confirmed = 0;
        std::function<void()> answer = [&] {
            if (!u.Form4->isVisible()) {
                QTimer::singleShot(0, answer);
                return;
            }
            confirmed = t.nsecsElapsed();
            u.Form4->OKBtn->click();
        };
        QTimer::singleShot(0, answer);
        t.restart();
        f->FindClick(f);
        const qint64 end = t.nsecsElapsed();
        if (u.LastFoundIndex != kFiles - 1)
            return 1;
        find.push_back((end - confirmed) / 1e6);
        dialog.push_back(confirmed / 1e6);
    }
    QDir::setCurrent(QDir::tempPath());
    std::printf("median of %d over %d records: Find Next %.2f ms; Find after OK %.2f ms (dialog up and answered "
                "%.2f ms)\n",
        rounds, kFiles, Median(next), Median(find), Median(dialog));
    return 0;
}
