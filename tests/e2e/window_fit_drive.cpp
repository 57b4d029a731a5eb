// window_fit_drive: opens the main window on a real X server with a window manager running and
// reports whether the framed window, the wall and every button lie inside the desktop's free area
// (above the taskbar). Started by the window-fit end-to-end test.
//   window_fit_drive --home DIR
// Exit 0 when everything fits; 1 with what does not on stderr; 3 when no window manager framed it.
#include "app/control_ids.h"
#include "app/qt/lanprobe_dlg.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lp::CoreOptions options;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--home")) options.home = argv[i + 1];
    options.audio_device = "null";
    options.local_addresses = [] { return std::vector<lp::LocalAddress>{}; };
    lp::CLanProbeDlg dlg(options);
    dlg.run_box = [](QMessageBox&) { return int(QMessageBox::Ok); };
    dlg.Initialise();
    dlg.show();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The window manager frames the window and publishes its work area (taskbar) in its own time.
    const bool framed = QTest::qWaitFor(
        [&] {
            return dlg.windowHandle()->frameMargins().top() > 0 && screen->availableGeometry() != screen->geometry();
        },
        15000);
    if (!framed) {
        std::cerr << "no window manager framed the window\n";
        return 3;
    }
    // The layout follows the frame and the work area; let the last moves settle.
    (void)QTest::qWaitFor([&] { return dlg.frameGeometry().topLeft() == screen->availableGeometry().topLeft(); }, 5000);
    QTest::qWait(300);
    const QRect free = screen->availableGeometry();
    const QRect frame = dlg.frameGeometry();
    std::cout << "screen " << screen->geometry().width() << "x" << screen->geometry().height() << " free "
              << free.x() << "," << free.y() << " " << free.width() << "x" << free.height() << " frame " << frame.x()
              << "," << frame.y() << " " << frame.width() << "x" << frame.height() << std::endl;
    int bad = 0;
    auto check = [&](const char* what, QWidget* w) {
        const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!free.contains(g)) {
            std::cerr << what << " lies outside the free area: " << g.x() << "," << g.y() << " " << g.width() << "x"
                      << g.height() << "\n";
            ++bad;
        }
    };
    if (!free.contains(frame)) {
        std::cerr << "the framed window lies outside the free area\n";
        ++bad;
    }
    check("the wall", dlg.control(lp::kIdVideoFrame));
    check("the list", dlg.control(lp::kIdDeviceList));
    for (const auto& b : lp::kMainButtons) check(b.caption, dlg.control(b.id));
    dlg.close();
    return bad ? 1 : 0;
}
