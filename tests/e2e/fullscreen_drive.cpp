// fullscreen_drive: plays the wall against real cameras and goes in and out of full screen three
// times with real X input (xdotool): "全屏" is clicked, the wall must then cover the whole screen
// (the taskbar too) and take a right-click whose menu leads back, or Escape; the list and the
// buttons must then be back in the framed window. The second round starts with a pane zoomed.
// Started by the full-screen end-to-end test inside the test network's PC namespace.
//   fullscreen_drive --home DIR --shots DIR --cameras N
// Exit 0 when every round went as it should; otherwise 1 with the failed step on stderr.
#include "app/control_ids.h"
#include "app/qt/lanprobe_dlg.h"
#include "app/qt/video_wall_view.h"
#include "media/render/video_renderer.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cstring>
#include <iostream>

namespace {

using namespace lp;

int Fail(const std::string& step) {
    std::cerr << "fullscreen_drive: " << step << "\n";
    return 1;
}

// Real input through the X server, as a person's mouse and keyboard give it.
bool X(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }
bool ClickAt(QPoint global, int button) {
    return X("mousemove --sync " + std::to_string(global.x()) + " " + std::to_string(global.y()) + " click " +
             std::to_string(button));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string home, shots;
    int cameras = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--home")) home = argv[i + 1];
        else if (!std::strcmp(argv[i], "--shots")) shots = argv[i + 1];
        else if (!std::strcmp(argv[i], "--cameras")) cameras = std::atoi(argv[i + 1]);
    }
    CoreOptions options;
    options.home = home;
    options.audio_device = "null";
    CLanProbeDlg dlg(options);
    dlg.run_box = [](QMessageBox& box) {
        std::cerr << "message: " << box.text().toStdString() << "\n";
        return int(QMessageBox::Ok);
    };
    // The menus the wall shows: recorded, and "退出全屏显示" chosen unless the round leaves by Escape.
    std::vector<std::string> menu_seen;
    bool choose_exit = true;
    dlg.run_menu = [&](QMenu& menu, QPoint) -> QAction* {
        menu_seen.clear();
        QAction* exit = nullptr;
        for (QAction* a : menu.actions()) {
            menu_seen.push_back(a->text().toStdString());
            if (a->data().toInt() == kCmdFullScreen) exit = a;
        }
        return choose_exit ? exit : nullptr;
    };
    dlg.Initialise();
    dlg.setWindowModality(Qt::ApplicationModal);  // as the application runs it (exec)
    dlg.show();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect whole = screen->geometry();
    auto framed_in_place = [&] {
        return !dlg.isFullScreen() && dlg.windowHandle()->frameMargins().top() > 0 &&
               screen->availableGeometry() != whole && screen->availableGeometry().contains(dlg.frameGeometry());
    };
    if (!QTest::qWaitFor(framed_in_place, 15000)) return Fail("no window manager framed the window above a taskbar");
    LanProbeCore& core = dlg.core();
    VideoWall* wall = core.wall();
    CVideoRenderer* renderer = dlg.renderer();
    VideoWallView* view = dlg.wall_view();
    if (!wall || !renderer) return Fail("no video wall");
    if (!QTest::qWaitFor([&] { return core.registry().RowCount() >= cameras; }, 10000)) return Fail("search found too few rows");
    QTest::qWait(300);
    QTest::mouseClick(dlg.control(kIdPlayAll), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return wall->outstanding() == 0 && wall->PaneBusy(0); }, 20000)) return Fail("the wall did not play");

    const QRect taskbar_free = screen->availableGeometry();
    for (int round = 0; round < 3; ++round) {
        const std::string r = "round " + std::to_string(round) + ": ";
        const QRect normal_wall(view->mapTo(&dlg, QPoint(0, 0)), view->size());
        if (round == 1) {
            // Zoomed before going full screen (past the double-click guard of the previous toggle).
            QTest::qWait(1200);
            const QPoint centre = view->rect().center();
            QTest::mouseClick(view, Qt::LeftButton, {}, centre);
            QTest::mouseDClick(view, Qt::LeftButton, {}, centre);
            if (!wall->zoomed()) return Fail(r + "the double-click did not zoom");
        }
        QWidget* button = dlg.control(kIdFullScreen);
        if (!ClickAt(button->mapToGlobal(button->rect().center()), 1)) return Fail(r + "xdotool failed");
        if (!QTest::qWaitFor([&] { return dlg.full_screen() && dlg.frameGeometry() == whole &&
                                          QRect(view->mapToGlobal(QPoint(0, 0)), view->size()) == whole; }, 10000))
            return Fail(r + "the wall does not cover the screen");
        QTest::qWait(500);  // the window manager's stacking and a few pictures
        const QImage shown = screen->grabWindow(0).toImage();
        shown.save(QString::fromStdString(shots + "/fullscreen_" + std::to_string(round) + ".png"));
        // Where the taskbar was, the wall shows: its grid lines run down to the screen's bottom.
        if (!wall->zoomed()) {
            const int x = whole.width() / wall->grid();
            auto line_at = [&](int y) {
                for (int dx = -1; dx <= 1; ++dx)
                    if (shown.pixel(x + dx, y) == qRgb(255, 255, 255)) return true;
                return false;
            };
            for (int y = taskbar_free.bottom() + 1; y < whole.height() - 2; ++y)
                if (!line_at(y)) return Fail(r + "something covers the wall at the screen's bottom, y " + std::to_string(y));
        }

        // A right-click where the taskbar was reaches the wall; its menu leads back (or Escape does).
        choose_exit = round != 2;
        menu_seen.clear();
        if (!ClickAt(QPoint(whole.width() / 3 + 40, whole.height() - 15), 3)) return Fail(r + "xdotool failed");
        if (!QTest::qWaitFor([&] { return !menu_seen.empty(); }, 5000)) return Fail(r + "the wall took no right-click");
        if (menu_seen != std::vector<std::string>{"退出全屏显示"}) return Fail(r + "the wall's menu is not the full-screen menu");
        if (round == 2) {
            if (!dlg.full_screen()) return Fail(r + "full screen left without a choice");
            if (!X("key Escape")) return Fail(r + "xdotool failed");
        }
        if (!QTest::qWaitFor([&] { return !dlg.full_screen() && framed_in_place(); }, 10000))
            return Fail(r + "the framed window did not come back");
        QTest::qWait(300);
        if (!dlg.control(kIdDeviceList)->isVisible() || !dlg.control(kIdSearch)->isVisible())
            return Fail(r + "the list or the buttons are not back");
        if (QRect(view->mapTo(&dlg, QPoint(0, 0)), view->size()) != normal_wall) return Fail(r + "the wall is not back in its place");
        screen->grabWindow(0).save(QString::fromStdString(shots + "/fullscreen_back_" + std::to_string(round) + ".png"));
        if (round == 1) {
            QTest::qWait(1200);
            QTest::mouseDClick(view, Qt::LeftButton, {}, view->rect().center());
            if (wall->zoomed()) return Fail(r + "the zoom did not end");
        }
    }
    if (!wall->PaneBusy(0)) return Fail("the wall stopped playing");
    dlg.close();
    return 0;
}
