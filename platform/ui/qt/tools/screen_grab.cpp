// What an X display shows, as a PNG: the whole screen or a rectangle of it.
// For looking at the program while it works:
//   DISPLAY=:99 screen_grab out.png [x y width height]
#include <QApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: screen_grab out.png [x y width height]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap shot = argc >= 6
        ? screen->grabWindow(0, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]))
        : screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "screen_grab: nothing grabbed into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
