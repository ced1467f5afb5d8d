// Key to complete paint, measured from outside the program: a key is sent
// through the X server (XTest), and the screen is read back until the next
// picture's marker shows. Kelmora side by side with feh and nsxiv, and djpeg
// for the decode alone.
//
// Run under an X server of its own (bench/keypaint/run.sh starts Xvfb):
//   bench_keypaint KELMORA_EXE WORK_FOLDER [PICTURES] [WIDTH HEIGHT]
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

// Writes picture i as a PPM and compresses it with cjpeg.
void MakePicture(const std::string &path, int i, int w, int h, bool progressive)
{
    const std::string ppm = path + ".ppm";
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
    Run("cjpeg -quality 90 " + std::string(progressive ? "-progressive " : "") + "-outfile '" + path + "' '" + ppm
        + "'");
    std::remove(ppm.c_str());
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KELMORA_EXE WORK_FOLDER [PICTURES] [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const std::string kelmora = argv[1];
    const std::string work = argv[2];
    const int n = argc > 3 ? std::atoi(argv[3]) : 8;
    const int w = argc > 5 ? std::atoi(argv[4]) : 6000;
    const int h = argc > 5 ? std::atoi(argv[5]) : 4000;
    Desk screen;
    if (!screen.dpy) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    for (bool progressive : {false, true}) {
        const std::string dir = work + (progressive ? "/progressive" : "/baseline");
        Run("rm -rf '" + dir + "' && mkdir -p '" + dir + "'");
        std::vector<std::string> files;
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/p%02d.jpg", i);
            files.push_back(dir + name);
            MakePicture(files.back(), i, w, h, progressive);
        }
        // djpeg: the decode alone, to /dev/null, warm.
        std::vector<double> djpeg;
        for (int r = 0; r < 2; ++r) {
            for (const std::string &f : files) {
                const auto t0 = Clock::now();
                Run("djpeg -outfile /dev/null '" + f + "'");
                djpeg.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        }
        const double dj = Median(djpeg);
        std::printf(
            "%s %dx%d, %d pictures; djpeg median %.1f ms\n", progressive ? "progressive" : "baseline", w, h, n, dj);

        std::vector<Viewer> viewers = {{"Kelmora", {kelmora}, XK_Down},
            {"feh", {"feh", "--geometry", "800x600+0+0", "--scale-down", "--auto-zoom"}, XK_Right},
            {"nsxiv", {"nsxiv", "-g", "800x600+0+0"}, XK_n}};
        for (const std::string &f : files) {
            viewers[1].args.push_back(f);
            viewers[2].args.push_back(f);
        }
        for (Viewer &v : viewers) {
            Run("rm -f '" + dir + "/Kelmora.INI' '" + dir + "/@.KMD'");
            const pid_t pid = Start(v.args, dir);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            if (v.name == "Kelmora") {
                // The first entry of the file list, where the main window sits
                // under a bare X server (at the top-left corner, no frame).
                Run("xdotool mousemove 30 60 click 1");
            }
            int sx = 0, sy = 0;
            const auto t0 = Clock::now();
            while (!screen.Find(Marker(0), &sx, &sy) && Clock::now() - t0 < std::chrono::seconds(20))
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
                steps.push_back(screen.WaitFor(sx, sy, Marker(i), start, 20000));
            }
            double jump = -1;
            if (v.name == "Kelmora") {
                // Jumps to pictures not decoded ahead: Home, End, Home (only the
                // neighbours of the picture shown before are decoded).
                std::vector<double> jumps;
                for (int j = 0; j < 3; ++j) {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    const auto start = Clock::now();
                    const bool home = j % 2 == 0;
                    screen.Key(home ? XK_Home : XK_End);
                    jumps.push_back(screen.WaitFor(sx, sy, Marker(home ? 0 : n - 1), start, 20000));
                }
                jump = Median(jumps);
            }
            std::printf("  %-8s key to paint: median %7.1f ms (%5.2fx djpeg); steps:", v.name.c_str(), Median(steps),
                Median(steps) / dj);
            for (double s : steps)
                std::printf(" %.0f", s);
            if (jump >= 0)
                std::printf(
                    "; jump to a picture not decoded ahead, median of 3: %.1f ms (%.2fx djpeg)", jump, jump / dj);
            std::printf("; peak resident %.0f MB\n", PeakMb(pid));
            std::fflush(stdout);
            Stop(pid);
        }
    }
    return 0;
}
