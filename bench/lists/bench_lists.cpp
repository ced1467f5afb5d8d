// Reading a folder of 100,000 files, half of them pictures, into the file list
// with the picture mask, beside a plain readdir loop that filters and sorts the
// same names. The folder is made once, in KELMORA_BENCH_DIR or a temporary
// folder, and read warm.
#include "platform/lists/FileListBox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 100000;
const char *const kPictureExts[] = {"jpg", "JPG", "jpeg", "bmp", "ico", "emf", "wmf"};
const char *const kOtherExts[] = {"txt", "png", "dat", "jpgx", "gif"};
const QString kPictureMask = QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf");

std::string g_folder;

// Files named in random order and mixed case, every other one a picture.
void makeFolder(const std::string &folder)
{
    std::vector<int> order(kFiles);
    for (int i = 0; i < kFiles; ++i)
        order[size_t(i)] = i;
    std::mt19937 rng(42);
    std::shuffle(order.begin(), order.end(), rng);
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
        const int n = order[size_t(i)];
        const char *ext = (n % 2 == 0) ? kPictureExts[(n / 2) % 7] : kOtherExts[(n / 2) % 5];
        std::snprintf(name, sizeof name, "%s_%06d.%s", (n % 3 == 0) ? "IMG" : "photo", n, ext);
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

bool isPicture(const char *name)
{
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return false;
    for (const char *ext : {"jpg", "jpeg", "bmp", "ico", "emf", "wmf"}) {
        if (::strcasecmp(dot + 1, ext) == 0)
            return true;
    }
    return false;
}

// What a program without the list control would do.
void BM_PlainReaddir(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR *dir = ::opendir(g_folder.c_str());
        while (const dirent *e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN || type == DT_LNK) {
                struct stat st;
                if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0)
                    continue;
                type = S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_REG && isPicture(e->d_name))
                names.emplace_back(e->d_name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; });
        benchmark::DoNotOptimize(names.data());
        state.counters["listed"] = double(names.size());
    }
}

struct ShownList {
    QWidget host;
    kelmora::TFileListBox *list;
    ShownList()
    {
        host.resize(160, 300);
        list = new kelmora::TFileListBox(&host);
        list->setGeometry(0, 0, 150, 300);
        host.show();
        list->SetMask(kPictureMask);
        list->SetDirectory(QString::fromStdString(g_folder));
        QCoreApplication::processEvents();
    }
};

// The reading alone: enter, read, filter, sort, hand to the view, Change.
void BM_FileListUpdate(benchmark::State &state)
{
    ShownList shown;
    for (auto _ : state) {
        shown.list->Update();
        state.counters["listed"] = shown.list->Count();
    }
}

// The reading and the view's layout and first paint of the new list.
void BM_FileListUpdateShown(benchmark::State &state)
{
    ShownList shown;
    for (auto _ : state) {
        shown.list->Update();
        QCoreApplication::processEvents();
        state.counters["listed"] = shown.list->Count();
    }
}

// The user's selecting actions on the 50,000 listed entries; each should cost
// what it changes.
void key(kelmora::TFileListBox *list, int k, Qt::KeyboardModifiers mods)
{
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(list, &press);
}

void click(kelmora::TFileListBox *list, int row, Qt::KeyboardModifiers mods)
{
    const QPointF at = list->visualRect(list->model()->index(row, 0)).center();
    QMouseEvent press(
        QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(list->viewport(), &press);
    QMouseEvent release(
        QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

// A plain click where 10,000 separate entries are marked: all of those marks go.
void BM_ClickAmong10000Marks(benchmark::State &state)
{
    ShownList shown;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < shown.list->Count(); i += 5)
            shown.list->SetSelected(i, true);
        state.ResumeTiming();
        click(shown.list, 2, Qt::NoModifier);
    }
    state.counters["marked"] = shown.list->SelCount();
}

// A click on the first entry, then Shift+End: every entry marked.
void BM_ShiftEndOverAll(benchmark::State &state)
{
    ShownList shown;
    for (auto _ : state) {
        shown.list->SetItemIndex(0);
        click(shown.list, 0, Qt::NoModifier);
        key(shown.list, Qt::Key_End, Qt::ShiftModifier);
    }
    state.counters["marked"] = shown.list->SelCount();
}

// Shift+Up and Shift+Down at the end of a range of all entries: one entry
// changes each time.
void BM_ShiftArrowsAtTheEndOfAll(benchmark::State &state)
{
    ShownList shown;
    click(shown.list, 0, Qt::NoModifier);
    key(shown.list, Qt::Key_End, Qt::ShiftModifier);
    for (auto _ : state) {
        key(shown.list, Qt::Key_Up, Qt::ShiftModifier);
        key(shown.list, Qt::Key_Down, Qt::ShiftModifier);
    }
    state.counters["marked"] = shown.list->SelCount();
}

BENCHMARK(BM_PlainReaddir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListUpdateShown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickAmong10000Marks)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_ShiftEndOverAll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftArrowsAtTheEndOfAll)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<QTemporaryDir> tmp;
    if (qEnvironmentVariableIsSet("KELMORA_BENCH_DIR")) {
        g_folder = qEnvironmentVariable("KELMORA_BENCH_DIR").toStdString();
    } else {
        tmp = std::make_unique<QTemporaryDir>();
        g_folder = tmp->path().toStdString();
    }
    struct stat st;
    const std::string probe = g_folder + "/IMG_000000.jpg";
    if (::stat(probe.c_str(), &st) != 0)
        makeFolder(g_folder);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::chdir("/");
    return 0;
}
