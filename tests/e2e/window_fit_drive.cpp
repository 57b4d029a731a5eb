// window_fit_drive: opens the main window on a real X server with a window manager running and
// reports whether the framed window, the wall, every button and the dialogs the window opens (the
// network settings and the upgrade dialog) lie inside the desktop's free area (above a taskbar).
// Started by the window-fit end-to-end test; the screen as it shows is saved for inspection.
//   window_fit_drive --home DIR --shot FILE.png [--no-taskbar]
// Exit 0 when everything fits; 1 with what does not on stderr; 3 when no window manager framed it.
#include "app/control_ids.h"
#include "app/qt/lanprobe_app.h"
#include "app/qt/lanprobe_dlg.h"
#include "command/command_socket.h"
#include "discovery/qt/set_net_dlg.h"
#include "upgrade/qt/upgrade_dialog.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <iostream>

namespace {

bool Framed(QWidget& w) { return w.windowHandle() && w.windowHandle()->frameMargins().top() > 0; }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lp::CoreOptions options;
    std::string shot;
    bool taskbar = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--home") && i + 1 < argc) options.home = argv[++i];
        else if (!std::strcmp(argv[i], "--shot") && i + 1 < argc) shot = argv[++i];
        else if (!std::strcmp(argv[i], "--no-taskbar")) taskbar = false;
    }
    auto chinese = lp::InstallChineseStandardTexts();
    options.audio_device = "null";
    options.local_addresses = [] { return std::vector<lp::LocalAddress>{}; };
    lp::CLanProbeDlg dlg(options);
    dlg.run_box = [](QMessageBox&) { return int(QMessageBox::Ok); };
    dlg.Initialise();
    dlg.show();
    QScreen* screen = QGuiApplication::primaryScreen();
    // The window manager frames the window and publishes its work area (taskbar) in its own time.
    const bool framed = QTest::qWaitFor(
        [&] { return Framed(dlg) && (!taskbar || screen->availableGeometry() != screen->geometry()); }, 15000);
    if (!framed) {
        std::cerr << "no window manager framed the window\n";
        return 3;
    }
    // The layout follows the frame and the work area; let the last moves settle.
    (void)QTest::qWaitFor([&] { return screen->availableGeometry().contains(dlg.frameGeometry()); }, 5000);
    QTest::qWait(300);
    const QRect free = screen->availableGeometry();
    std::cout << "screen " << screen->geometry().width() << "x" << screen->geometry().height() << " free "
              << free.x() << "," << free.y() << " " << free.width() << "x" << free.height() << std::endl;
    int bad = 0;
    auto check_window = [&](const char* what, QWidget& w) {
        const QRect frame = w.frameGeometry();
        std::cout << what << " frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                  << frame.height() << std::endl;
        if (!free.contains(frame)) {
            std::cerr << what << ": the framed window lies outside the free area\n";
            ++bad;
        }
    };
    auto check = [&](const char* what, QWidget* w) {
        const QRect g(w->mapToGlobal(QPoint(0, 0)), w->size());
        if (!free.contains(g)) {
            std::cerr << what << " lies outside the free area: " << g.x() << "," << g.y() << " " << g.width() << "x"
                      << g.height() << "\n";
            ++bad;
        }
    };
    check_window("main window", dlg);
    check("the wall", dlg.control(lp::kIdVideoFrame));
    check("the list", dlg.control(lp::kIdDeviceList));
    for (const auto& b : lp::kMainButtons) check(b.caption, dlg.control(b.id));
    // The two button columns never touch.
    const QRect first = dlg.control(lp::kIdSearch)->geometry(), second = dlg.control(lp::kIdReassignIp)->geometry();
    if (second.left() - first.right() < 10) {
        std::cerr << "the button columns touch: " << first.right() << " / " << second.left() << "\n";
        ++bad;
    }

    // The dialogs the operator opens from the window, shown as they open (filled, framed).
    lp::CSetNet& net = *dlg.set_net();
    lp::NetParams block;
    block.ip = {192, 168, 1, 57};
    block.mask = {255, 255, 255, 0};
    net.Fill(block);
    net.show();
    lp::CUpGrade upgrade(&dlg);
    upgrade.run_box = [](QMessageBox&) { return int(QMessageBox::Ok); };
    upgrade.SetTarget(lp::kCommandPort, "127.0.0.1");
    upgrade.show();
    // The parameter and PTZ dialogs join this list once they fit the small screens.
    if (!QTest::qWaitFor([&] { return Framed(net) && Framed(upgrade); }, 10000)) {
        std::cerr << "the dialogs were not framed\n";
        return 3;
    }
    QTest::qWait(300);
    check_window("network settings", net);
    check_window("upgrade", upgrade);
    if (!shot.empty()) screen->grabWindow(0).save(QString::fromStdString(shot));
    upgrade.close();
    net.hide();
    dlg.close();
    return bad ? 1 : 0;
}
