// Key to complete paint, measured from outside the program: a key is sent
// through the X server (XTest), and the screen is read back until the next
// picture's marker shows. Kelmora side by side with feh and nsxiv, and a plain
// decode of the same files for the decode alone (djpeg for JPEG, the kind's
// own library through bench_picture --floor for the other kinds).
//
// Run under an X server of its own (bench/keypaint/run.sh starts Xvfb):
//   bench_keypaint KELMORA_EXE WORK_FOLDER [PICTURES] [WIDTH HEIGHT]
//       [--kinds baseline,progressive,png,tiff,webp,heic,avif,jxl,gif]
//       [--viewers kelmora,feh,nsxiv] [--plain BENCH_PICTURE]
// Each picture is a photo-like noise picture whose top-left quarter is a solid
// marker colour of its own, so that the marker at one sample point of the
// screen tells which picture is shown, and that it is shown whole (none of the
// three viewers shows a picture before it is decoded).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Rgb {
    int r, g, b;
};

Rgb Marker(int i)
{
    static const Rgb colours[] = {{230, 30, 30}, {30, 200, 40}, {40, 60, 230}, {230, 220, 30}, {220, 40, 220},
        {30, 210, 220}, {240, 140, 20}, {120, 40, 200}, {20, 120, 60}, {250, 250, 250}, {130, 70, 20}, {0, 0, 0}};
    return colours[i % 12];
}

bool Near(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
}

int Run(const std::string &cmd)
{
    return std::system(cmd.c_str());
}

// Writes picture i as a PPM.
void MakePpm(const std::string &ppm, int i, int w, int h)
{
    FILE *f = std::fopen(ppm.c_str(), "wb");
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::mt19937 rng(unsigned(i) * 7919u + 1u);
    std::vector<unsigned char> row(size_t(w) * 3);
    const Rgb m = Marker(i);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char *p = &row[size_t(x) * 3];
            if (x < w / 2 && y < h / 2) {
                p[0] = (unsigned char)m.r, p[1] = (unsigned char)m.g, p[2] = (unsigned char)m.b;
            } else {
                // A smooth gradient with grain, about as costly as a photo.
                const unsigned v = rng();
                p[0] = (unsigned char)((x * 255 / w + (v & 31)) & 255);
                p[1] = (unsigned char)((y * 255 / h + ((v >> 5) & 31)) & 255);
                p[2] = (unsigned char)(((x + y) * 128 / (w + h) + ((v >> 10) & 63)) & 255);
            }
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

std::string Quote(const std::string &s)
{
    return "'" + s + "'";
}

// One kind of picture: how its files are made from a PPM (or from the PNG
// made from it), and how the plain decode it is compared with is run.
struct Kind {
    std::string name; // as printed
    std::string extension;
    bool fromPng; // the encoder reads PNG, not PPM
    std::string encode; // a command with IN and OUT
};

std::vector<Kind> Kinds()
{
    return {
        {"JPEG baseline", "jpg", false, "cjpeg -quality 90 -outfile OUT IN"},
        {"JPEG progressive", "jpg", false, "cjpeg -quality 90 -progressive -outfile OUT IN"},
        {"PNG", "png", false, "convert IN OUT"},
        {"TIFF (LZW)", "tif", false, "convert IN -compress lzw OUT"},
        {"WebP (cwebp -q 90)", "webp", true, "cwebp -quiet -q 90 IN -o OUT"},
        {"HEIC (heif-enc, x265)", "heic", true, "heif-enc -q 85 -p preset=ultrafast IN -o OUT >/dev/null"},
        {"AVIF (avifenc -s 10)", "avif", true, "avifenc -s 10 -j all IN OUT >/dev/null"},
        {"JPEG XL (cjxl -e 3)", "jxl", true, "cjxl IN OUT -e 3 >/dev/null 2>&1"},
        {"GIF", "gif", true, "convert IN OUT"},
    };
}

std::string Replace(std::string s, const std::string &what, const std::string &with)
{
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

bool MakePicture(const Kind &kind, const std::string &path, int i, int w, int h)
{
    const std::string ppm = path + ".ppm", png = path + ".png";
    MakePpm(ppm, i, w, h);
    bool ok = true;
    std::string in = ppm;
    if (kind.fromPng) {
        ok = Run("convert " + Quote(ppm) + " " + Quote(png)) == 0;
        in = png;
    }
    ok = ok && Run(Replace(Replace(kind.encode, "IN", Quote(in)), "OUT", Quote(path))) == 0;
    std::remove(ppm.c_str());
    std::remove(png.c_str());
    return ok;
}

struct Desk {
    Display *dpy = XOpenDisplay(nullptr);
    Window root = dpy ? DefaultRootWindow(dpy) : 0;
    int width = dpy ? DisplayWidth(dpy, DefaultScreen(dpy)) : 0;
    int height = dpy ? DisplayHeight(dpy, DefaultScreen(dpy)) : 0;

    Rgb Pixel(int x, int y)
    {
        XImage *img = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img)
            return {-1, -1, -1};
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }
    // Finds a point well inside the marker of colour c on the screen.
    bool Find(Rgb c, int *sx, int *sy)
    {
        XImage *img = XGetImage(dpy, root, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
        if (!img)
            return false;
        bool found = false;
        for (int y = 0; y < height && !found; y += 2) {
            for (int x = 0; x < width && !found; x += 2) {
                const unsigned long p = XGetPixel(img, x, y);
                const Rgb q{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
                if (Near(q, c) && x + 12 < width && y + 12 < height) {
                    const unsigned long p2 = XGetPixel(img, x + 12, y + 12);
                    if (Near({int((p2 >> 16) & 255), int((p2 >> 8) & 255), int(p2 & 255)}, c)) {
                        *sx = x + 12;
                        *sy = y + 12;
                        found = true;
                    }
                }
            }
        }
        XDestroyImage(img);
        return found;
    }
    // Waits (up to timeoutMs) until the sample point shows colour c; the time
    // from start in ms, or -1.
    double WaitFor(int sx, int sy, Rgb c, Clock::time_point start, int timeoutMs)
    {
        for (;;) {
            if (Near(Pixel(sx, sy), c))
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (Clock::now() - start > std::chrono::milliseconds(timeoutMs))
                return -1;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    void Key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        XFlush(dpy);
    }
    void Click(int x, int y)
    {
        XTestFakeMotionEvent(dpy, -1, x, y, 0);
        XTestFakeButtonEvent(dpy, 1, True, 0);
        XTestFakeButtonEvent(dpy, 1, False, 0);
        XFlush(dpy);
    }
};

pid_t Start(const std::vector<std::string> &args, const std::string &cwd)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// The peak resident size of a process, in MB, from /proc.
double PeakMb(pid_t pid)
{
    FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f)
        return -1;
    char line[256];
    double kb = -1;
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1)
            break;
    }
    std::fclose(f);
    return kb / 1024;
}

// The peak so far, in MB, and the peak started again from the size now
// (Linux's clear_refs), so that each phase has a peak of its own.
double TakePeakMb(pid_t pid)
{
    const double peak = PeakMb(pid);
    if (FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/clear_refs").c_str(), "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    return peak;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Viewer {
    std::string name;
    std::vector<std::string> args;
    KeySym next;
};

// The plain decode of one file in ms: djpeg for JPEG (the whole process, to
// /dev/null), else the decode with the kind's own library that bench_picture
// runs (--floor), or -1 when it cannot be run.
double PlainDecodeMs(const Kind &kind, const std::string &file, const std::string &plainDecoder)
{
    if (kind.extension == "jpg") {
        const auto t0 = Clock::now();
        Run("djpeg -outfile /dev/null " + Quote(file));
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    if (plainDecoder.empty())
        return -1;
    FILE *p = popen((Quote(plainDecoder) + " --floor " + Quote(file) + " 2>/dev/null").c_str(), "r");
    double ms = -1;
    long kb = 0;
    if (p) {
        if (std::fscanf(p, "%lf %ld", &ms, &kb) != 2)
            ms = -1;
        pclose(p);
    }
    return ms;
}

std::vector<std::string> Split(const std::string &list)
{
    std::vector<std::string> items;
    size_t from = 0;
    for (size_t at = list.find(',');; at = list.find(',', from)) {
        items.push_back(list.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return items;
        from = at + 1;
    }
}

bool Has(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

void Sleep(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(long(ms * 1000)));
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> positional;
    std::string kindList = "baseline,progressive", viewerList = "kelmora,feh,nsxiv", plainDecoder;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--kinds" && i + 1 < argc)
            kindList = argv[++i];
        else if (a == "--viewers" && i + 1 < argc)
            viewerList = argv[++i];
        else if (a == "--plain" && i + 1 < argc)
            plainDecoder = argv[++i];
        else
            positional.push_back(a);
    }
    if (positional.size() < 2) {
        std::fprintf(stderr,
            "usage: %s KELMORA_EXE WORK_FOLDER [PICTURES] [WIDTH HEIGHT] [--kinds LIST] [--viewers LIST] "
            "[--plain BENCH_PICTURE]\n"
            "  kinds: baseline progressive png tiff webp heic avif jxl gif (default baseline,progressive)\n",
            argv[0]);
        return 2;
    }
    const std::string kelmora = positional[0];
    const std::string work = positional[1];
    const int n = positional.size() > 2 ? std::atoi(positional[2].c_str()) : 8;
    const int w = positional.size() > 4 ? std::atoi(positional[3].c_str()) : 6000;
    const int h = positional.size() > 4 ? std::atoi(positional[4].c_str()) : 4000;
    const std::vector<std::string> kinds = Split(kindList), viewerNames = Split(viewerList);
    const std::vector<std::string> ids
        = {"baseline", "progressive", "png", "tiff", "webp", "heic", "avif", "jxl", "gif"};
    Desk screen;
    if (!screen.dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const std::vector<Kind> all = Kinds();
    for (size_t k = 0; k < all.size(); ++k) {
        if (!Has(kinds, ids[k]))
            continue;
        const Kind &kind = all[k];
        const std::string dir = work + "/" + ids[k];
        Run("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir));
        std::vector<std::string> files;
        bool made = true;
        for (int i = 0; i < n && made; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/p%02d.", i);
            files.push_back(dir + name + kind.extension);
            made = MakePicture(kind, files.back(), i, w, h);
        }
        if (!made) {
            std::printf("%s: the pictures could not be made\n", kind.name.c_str());
            continue;
        }
        // The plain decode, warm, twice over every file.
        std::vector<double> plain;
        for (int r = 0; r < 2; ++r)
            for (const std::string &f : files)
                plain.push_back(PlainDecodeMs(kind, f, plainDecoder));
        const double dj = Median(plain);
        std::printf("%s %dx%d, %d pictures; plain decode (%s) median %.1f ms\n", kind.name.c_str(), w, h, n,
            kind.extension == "jpg" ? "djpeg" : "the library", dj);

        std::vector<Viewer> viewers;
        if (Has(viewerNames, "kelmora"))
            viewers.push_back({"Kelmora", {kelmora}, XK_Down});
        if (Has(viewerNames, "feh"))
            viewers.push_back({"feh", {"feh", "--geometry", "800x600+0+0", "--scale-down", "--auto-zoom"}, XK_Right});
        if (Has(viewerNames, "nsxiv"))
            viewers.push_back({"nsxiv", {"nsxiv", "-g", "800x600+0+0"}, XK_n});
        for (Viewer &v : viewers)
            if (v.name != "Kelmora")
                v.args.insert(v.args.end(), files.begin(), files.end());
        // Long enough for decoding ahead to finish its three pictures.
        const double settleMs = std::max(2000.0, 4 * dj + 1000);
        for (Viewer &v : viewers) {
            Run("rm -f " + Quote(dir + "/Kelmora.INI") + " " + Quote(dir + "/@.KMD"));
            const pid_t pid = Start(v.args, dir);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            if (v.name == "Kelmora") {
                // The first entry of the file list, where the main window sits
                // under a bare X server (at the top-left corner, no frame).
                Run("xdotool mousemove 30 60 click 1");
            }
            int sx = 0, sy = 0;
            const auto t0 = Clock::now();
            while (!screen.Find(Marker(0), &sx, &sy) && Clock::now() - t0 < std::chrono::seconds(30))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!screen.Find(Marker(0), &sx, &sy)) {
                std::printf("  %-8s the first picture never showed\n", v.name.c_str());
                Stop(pid);
                continue;
            }
            std::vector<double> steps;
            for (int i = 1; i < n; ++i) {
                std::this_thread::sleep_for(std::chrono::seconds(1)); // keys one a second
                const auto start = Clock::now();
                screen.Key(v.next);
                steps.push_back(screen.WaitFor(sx, sy, Marker(i), start, 30000));
            }
            std::printf("  %-8s key to paint: median %7.1f ms (%5.2fx plain); steps:", v.name.c_str(), Median(steps),
                Median(steps) / dj);
            for (double s : steps)
                std::printf(" %.0f", s);
            // Kelmora's peak by phase: the steps (the first picture among
            // them), the jumps with the workers idle, the jumps while they decode.
            std::vector<double> peaks;
            if (v.name == "Kelmora") {
                peaks.push_back(TakePeakMb(pid));
                // Jumps to pictures not decoded ahead: Home, End, Home (only the
                // neighbours of the picture shown before are decoded), once
                // decoding ahead has finished.
                std::vector<double> jumps;
                for (int j = 0; j < 3; ++j) {
                    Sleep(settleMs);
                    const auto start = Clock::now();
                    const bool home = j % 2 == 0;
                    screen.Key(home ? XK_Home : XK_End);
                    jumps.push_back(screen.WaitFor(sx, sy, Marker(home ? 0 : n - 1), start, 30000));
                }
                std::printf(
                    "; jump, idle worker, median of 3: %.1f ms (%.2fx plain)", Median(jumps), Median(jumps) / dj);
                peaks.push_back(TakePeakMb(pid));
                // The same jump 30 ms after a step has shown its picture, while
                // the worker decodes the step's neighbours: End after a Down
                // from the first picture, Home after an Up from the last.
                std::vector<double> busy;
                for (int j = 0; j < 4; ++j) {
                    Sleep(settleMs);
                    const bool fromFirst = j % 2 == 0;
                    screen.Key(fromFirst ? XK_Down : XK_Up);
                    screen.WaitFor(sx, sy, Marker(fromFirst ? 1 : n - 2), Clock::now(), 30000);
                    Sleep(30);
                    const auto start = Clock::now();
                    screen.Key(fromFirst ? XK_End : XK_Home);
                    busy.push_back(screen.WaitFor(sx, sy, Marker(fromFirst ? n - 1 : 0), start, 30000));
                }
                std::printf(
                    "; jump while decoding ahead, median of 4: %.1f ms (%.2fx plain)", Median(busy), Median(busy) / dj);
            }
            peaks.push_back(PeakMb(pid));
            std::printf("; peak resident %.0f MB", *std::max_element(peaks.begin(), peaks.end()));
            if (peaks.size() == 3)
                std::printf(" (steps %.0f, idle jumps %.0f, jumps while decoding ahead %.0f)", peaks[0], peaks[1], peaks[2]);
            std::printf("\n");
            std::fflush(stdout);
            Stop(pid);
        }
    }
    return 0;
}
