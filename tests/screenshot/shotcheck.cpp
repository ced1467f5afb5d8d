// Checks a screenshot of the main window, maximised on a screen without a
// window manager: the menu bar on top, then the client area with the controls
// at their layout places. Prints what it finds and exits non-zero on a miss.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

namespace {

bool isWhite(QRgb c)
{
    return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240;
}

int fails = 0;

void expect(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok)
        ++fails;
}

// Fraction of pixels in r matching pred.
template <class Pred> double share(const QImage &img, QRect r, Pred pred)
{
    r &= img.rect();
    if (r.isEmpty())
        return 0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return double(n) / (r.width() * r.height());
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QImage img = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) {
        std::printf("FAIL: cannot read %s\n", argv[1]);
        return 1;
    }
    // The file list's white box starts 31 pixels below the client area's top:
    // find the client area's top from it (the menu bar's height varies).
    int flbTop = -1;
    for (int y = 0; y < 120 && flbTop < 0; ++y)
        if (share(img, QRect(20, y, 100, 1), isWhite) > 0.9 && share(img, QRect(20, y + 1, 100, 40), isWhite) > 0.8)
            flbTop = y;
    expect(flbTop >= 31, "the file list's box below the menu bar");
    if (flbTop < 0)
        return 1;
    const int top = flbTop - 31 - 1; // client area top (one pixel of frame)
    std::printf("client area starts at y=%d\n", top);
    auto at = [top](int x, int y, int w, int h) { return QRect(x, top + y, w, h); };

    expect(share(img, at(10, 40, 130, 250), isWhite) > 0.6, "file list FLB at 5,31 148x298");
    expect(share(img, at(12, 345, 130, 110), isWhite) > 0.5, "folder list DLB1 at 6,335 144x138");
    expect(share(img, at(170, 470, 600, 25), isWhite) > 0.9, "memo txtDesc at 160,462 625x41");
    auto isBlue = [](QRgb c) { return qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90; };
    expect(share(img, at(169, 0, 376, 40), isBlue) > 0.01, "blue title Label1 \"Kelmora\" at 169,-7");
    auto isRed = [](QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; };
    expect(share(img, at(723, 0, 59, 27), isRed) > 0.01, "red Exit button at 723,0 59x27");
    auto isText = [](QRgb c) { return qGray(c) < 100; };
    expect(share(img, at(0, 8, 177, 25), isText) > 0.01, "version label lblCO at 0,8");
    expect(share(img, at(7, 481, 147, 22), isText) > 0.004, "drive selector at 7,481");
    // The status bar sits at the bottom of the maximised window with text in its panels.
    expect(share(img, QRect(0, img.height() - 18, 420, 16), isText) > 0.005, "status bar panels at the bottom");
    return fails ? 1 : 0;
}
