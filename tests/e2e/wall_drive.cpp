// wall_drive: runs the main window against real cameras and works the video wall as an operator
// would (play all, zoom a pane, leave the zoom, stop all), saving a screenshot after each step.
// Started by the wall end-to-end tests inside the test network's PC namespace under Xvfb.
//   wall_drive --home DIR --shots DIR --cameras N
//   wall_drive --home DIR --cameras N --silent IP,IP,...   (the cameras listed never answer their login)
// The second form plays all and reports when each other pane showed its first picture ("filled MS
// PANE..."), waits for the messages about the silent cameras, plays all again and presses "全部停止"
// while the silent logins are still open ("stop MS").
// Exit 0 when every step showed what it should; otherwise 1 with the failed step on stderr.
#include "app/control_ids.h"
#include "app/qt/lanprobe_dlg.h"
#include "app/qt/video_wall_view.h"
#include "media/render/video_renderer.h"

#include <QApplication>
#include <QTest>

#include <chrono>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

namespace {

using namespace lp;

// True when the image (w pixels wide, h high) inside r is no longer the empty background.
bool Drawn(const std::vector<uint32_t>& image, int w, int h, RenderRect r) {
    int lit = 0, total = 0;
    for (int y = r.top + (r.bottom - r.top) / 4; y < r.bottom - (r.bottom - r.top) / 4 && y < h; y += 4)
        for (int x = r.left + (r.right - r.left) / 4; x < r.right - (r.right - r.left) / 4 && x < w; x += 4) {
            ++total;
            const uint32_t p = image[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
            if (p != 0x0A0A0A && p != 0x000000) ++lit;
        }
    return total > 0 && lit * 2 > total;
}

bool Drawn(const CVideoRenderer& renderer, RenderRect r) {
    int w = 0, h = 0;
    const std::vector<uint32_t> image = renderer.Snapshot(&w, &h);
    return Drawn(image, w, h, r);
}

int Fail(const std::string& step) {
    std::cerr << "wall_drive: " << step << "\n";
    return 1;
}

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Play all with some cameras silent at their login: when each other pane first shows a picture,
// the messages in pane order, and "全部停止" while the silent logins are open.
int FillWithSilentCameras(CLanProbeDlg& dlg, const std::set<std::string>& silent, const std::vector<std::string>& messages) {
    VideoWall* wall = dlg.core().wall();
    CVideoRenderer* renderer = dlg.renderer();
    const int panes = std::min(dlg.core().registry().RowCount(), wall->pane_count());
    // The camera of each pane, as "全部播放" placed them (a silent camera's pane is freed again once
    // its login times out, so its address is taken before that can happen).
    std::vector<std::string> shown;
    auto play_all = [&] {
        const auto t0 = Clock::now();
        QTest::mouseClick(dlg.control(kIdPlayAll), Qt::LeftButton);
        shown.clear();
        for (int p = 0; p < panes; ++p) shown.push_back(wall->PaneAddress(p));
        std::vector<long long> first(static_cast<size_t>(panes), -1);
        const bool filled = QTest::qWaitFor([&] {
            bool all = true;
            int w = 0, h = 0;
            const std::vector<uint32_t> image = renderer->Snapshot(&w, &h);  // one copy for every pane
            for (int p = 0; p < panes; ++p) {
                if (silent.count(shown[static_cast<size_t>(p)]) || first[static_cast<size_t>(p)] >= 0) continue;
                if (Drawn(image, w, h, renderer->PaneRect(p))) first[static_cast<size_t>(p)] = MsSince(t0);
                else all = false;
            }
            return all;
        }, 20000);
        std::cout << "filled " << MsSince(t0);
        for (long long ms : first) std::cout << " " << ms;
        std::cout << std::endl;
        return filled;
    };
    if (!play_all()) return Fail("not every answering camera shows a picture");
    std::vector<std::string> want;
    for (const std::string& ip : shown)
        if (silent.count(ip)) want.push_back("摄像机 " + ip + " 连接失败!");
    if (!QTest::qWaitFor([&] { return messages.size() >= want.size(); }, 20000)) return Fail("the silent cameras were not told");
    if (messages != want) return Fail("the messages are not in pane order");

    // Again; once every other camera is up, only the silent logins are outstanding.
    QTest::mouseClick(dlg.control(kIdPlayAll), Qt::LeftButton);
    if (!QTest::qWaitFor([&] {
            for (int p = 0; p < panes; ++p)
                if (wall->PaneOpening(p) && !silent.count(wall->PaneAddress(p))) return false;
            return true;
        }, 20000))
        return Fail("opens other than the silent ones are still outstanding");
    std::cout << "silent opens under way " << wall->outstanding() << std::endl;
    const auto t0 = Clock::now();
    QTest::mouseClick(dlg.control(kIdStopAll), Qt::LeftButton);
    std::cout << "stop " << MsSince(t0) << std::endl;
    for (int p = 0; p < wall->pane_count(); ++p)
        if (wall->PaneBusy(p)) return Fail("stop all left a pane playing");
    // The abandoned logins end at once (their sockets are shut), and tell nothing.
    if (!QTest::qWaitFor([&] { return wall->outstanding() == 0; }, 2000)) return Fail("the abandoned opens did not end");
    std::cout << "settled " << MsSince(t0) << std::endl;
    QApplication::processEvents();
    if (messages.size() != want.size()) return Fail("an abandoned open told the operator");
    dlg.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string home, shots;
    int cameras = 9;
    std::set<std::string> silent;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--home")) home = argv[i + 1];
        else if (!std::strcmp(argv[i], "--shots")) shots = argv[i + 1];
        else if (!std::strcmp(argv[i], "--cameras")) cameras = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--silent")) {
            std::stringstream list(argv[i + 1]);
            for (std::string ip; std::getline(list, ip, ',');) silent.insert(ip);
        }
    }
    std::vector<std::string> messages;
    CoreOptions options;
    options.home = home;
    options.audio_device = "null";
    CLanProbeDlg dlg(options);
    dlg.run_box = [&messages](QMessageBox& box) {
        std::cerr << "message: " << box.text().toStdString() << "\n";
        messages.push_back(box.text().toStdString());
        return int(QMessageBox::Ok);
    };
    dlg.Initialise();
    dlg.show();
    auto shot = [&](const char* name) { dlg.grab().save(QString::fromStdString(shots + "/" + name)); };
    LanProbeCore& core = dlg.core();
    VideoWall* wall = core.wall();
    CVideoRenderer* renderer = dlg.renderer();
    if (!wall || !renderer) return Fail("no video wall");

    if (!QTest::qWaitFor([&] { return core.registry().RowCount() >= cameras; }, 10000)) return Fail("search found too few rows");
    QTest::qWait(300);  // let stragglers (duplicate replies) arrive before the rows are walked
    if (!silent.empty()) return FillWithSilentCameras(dlg, silent, messages);

    QTest::mouseClick(dlg.control(kIdPlayAll), Qt::LeftButton);
    const int panes = std::min(cameras, wall->pane_count());
    for (int p = 0; p < panes; ++p)
        if (!wall->PaneBusy(p)) return Fail("pane " + std::to_string(p) + " is not playing");
    if (!QTest::qWaitFor([&] {
            for (int p = 0; p < panes; ++p)
                if (wall->PaneOpening(p) || !Drawn(*renderer, renderer->PaneRect(p))) return false;
            return true;
        }, 20000))
        return Fail("not every pane shows a picture");
    shot("wall_playing.png");

    // Zoom the middle pane: its camera is asked for the main stream.
    VideoWallView* view = dlg.wall_view();
    const int n = wall->grid();
    const QPoint middle((view->width() / n) * (n / 2) + view->width() / n / 2, (view->height() / n) * (n / 2) + view->height() / n / 2);
    QTest::mouseClick(view, Qt::LeftButton, {}, middle);
    QTest::mouseDClick(view, Qt::LeftButton, {}, middle);
    if (!wall->zoomed()) return Fail("double-click did not zoom");
    std::cout << "zoomed " << wall->PaneAddress(wall->zoomed_pane()) << std::endl;
    if (!QTest::qWaitFor([&] { return Drawn(*renderer, renderer->WholeRect()); }, 20000))
        return Fail("the zoomed pane does not fill the wall");
    QTest::qWait(500);
    shot("wall_zoomed.png");

    QTest::qWait(1200);  // past the double-click guard
    QTest::mouseDClick(view, Qt::LeftButton, {}, middle);
    if (wall->zoomed()) return Fail("second double-click did not leave the zoom");
    QTest::qWait(1500);
    shot("wall_unzoomed.png");

    QTest::mouseClick(dlg.control(kIdStopAll), Qt::LeftButton);
    for (int p = 0; p < wall->pane_count(); ++p)
        if (wall->PaneBusy(p)) return Fail("stop all left a pane playing");
    // The clients close on the wall's worker; each pane is cleared once its client stopped drawing.
    if (!QTest::qWaitFor([&] { return wall->outstanding() == 0; }, 20000)) return Fail("the streams did not close");
    for (int p = 0; p < wall->pane_count(); ++p)
        if (Drawn(*renderer, renderer->PaneRect(p))) return Fail("pane " + std::to_string(p) + " still shows a picture");
    QApplication::processEvents();
    shot("wall_stopped.png");
    const QRect wall_rect(view->mapTo(&dlg, QPoint(0, 0)), view->size());
    std::cout << "wall " << wall_rect.x() << " " << wall_rect.y() << " " << wall_rect.width() << " "
              << wall_rect.height() << std::endl;
    dlg.close();
    return 0;
}
