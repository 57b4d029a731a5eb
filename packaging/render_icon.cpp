// Writes the window's icon as the PNG files of the desktop's icon theme, from the same drawing the
// window uses: render_icon OUTDIR  ->  OUTDIR/<N>x<N>/apps/lanprobe.png for every size drawn.
#include "app/qt/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_icon OUTDIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QIcon icon = lp::AppIcon();
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (const QSize& size : icon.availableSizes()) {
        const QString dir = QStringLiteral("%1/%2x%3/apps").arg(out).arg(size.width()).arg(size.height());
        if (!QDir().mkpath(dir) || !icon.pixmap(size).save(dir + QStringLiteral("/lanprobe.png"), "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
