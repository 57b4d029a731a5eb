// window_memory: the main window's wall playing every camera it finds for a long run, with the
// process's resident memory sampled at a fixed interval. Run inside the test network's PC namespace
// under an X server (bench/stream/window_memory.sh sets both up).
//   window_memory --home DIR --cameras N [--seconds S] [--sample S]     (defaults 600 s, 30 s)
// Prints the resident set before "全部播放", when every pane shows a picture, and at each sample
// with the pictures drawn a pane a second since the previous one; then memory per pane and the
// growth from the end of the first minute to the end. Exit 1 when the wall did not fill or a pane
// stopped drawing.
#include "app/control_ids.h"
#include "app/qt/lanprobe_dlg.h"
#include "media/render/video_renderer.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace lp;
using Clock = std::chrono::steady_clock;

double ResidentMiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string home;
    int cameras = 64, seconds = 600, sample = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--home")) home = argv[i + 1];
        else if (!std::strcmp(argv[i], "--cameras")) cameras = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--sample")) sample = std::max(1, std::atoi(argv[i + 1]));
    }
    CoreOptions options;
    options.home = home;
    options.audio_device = "null";
    CLanProbeDlg dlg(options);
    dlg.run_box = [](QMessageBox& box) {
        std::printf("message: %s\n", box.text().toStdString().c_str());
        return int(QMessageBox::Ok);
    };
    dlg.Initialise();
    dlg.show();
    VideoWall* wall = dlg.core().wall();
    CVideoRenderer* renderer = dlg.renderer();
    if (!wall || !renderer) {
        std::fprintf(stderr, "window_memory: no video wall\n");
        return 1;
    }
    if (!QTest::qWaitFor([&] { return dlg.core().registry().RowCount() >= cameras; }, 30000)) {
        std::fprintf(stderr, "window_memory: the search found %d of %d cameras\n", dlg.core().registry().RowCount(),
                     cameras);
        return 1;
    }
    QTest::qWait(500);  // late duplicate replies
    const int panes = std::min(cameras, wall->pane_count());

    const double before = ResidentMiB();
    std::printf("rss before play-all: %.1f MiB (%d panes on a %dx%d wall)\n", before, panes, wall->grid(), wall->grid());
    auto drawn = [&] {
        std::vector<uint64_t> d(static_cast<size_t>(panes));
        for (int p = 0; p < panes; ++p) d[static_cast<size_t>(p)] = renderer->DrawnCount(p);
        return d;
    };
    const auto t0 = Clock::now();
    QTest::mouseClick(dlg.control(kIdPlayAll), Qt::LeftButton);
    if (!QTest::qWaitFor([&] {
            for (int p = 0; p < panes; ++p)
                if (wall->PaneOpening(p) || renderer->DrawnCount(p) == 0) return false;
            return true;
        }, 30000)) {
        std::fprintf(stderr, "window_memory: not every pane shows a picture\n");
        return 1;
    }
    std::printf("every pane drawn after %.2f s, rss %.1f MiB\n", SecondsSince(t0), ResidentMiB());
    std::fflush(stdout);

    std::vector<uint64_t> last = drawn();
    auto last_t = Clock::now();
    double first_minute = 0, rss = 0;
    bool all_live = true;
    for (int t = sample; t <= seconds; t += sample) {
        QTest::qWait(static_cast<int>(std::max(0.0, t - SecondsSince(t0)) * 1000));
        rss = ResidentMiB();
        const std::vector<uint64_t> now = drawn();
        const double dt = SecondsSince(last_t);
        last_t = Clock::now();
        double min_fps = 1e9, sum = 0;
        for (size_t p = 0; p < now.size(); ++p) {
            const double fps = static_cast<double>(now[p] - last[p]) / dt;
            min_fps = std::min(min_fps, fps);
            sum += fps;
        }
        last = now;
        if (min_fps <= 0) all_live = false;
        if (t <= 60) first_minute = rss;
        std::printf("t %4d s  rss %7.1f MiB  fps a pane %.1f (min %.1f)\n", t, rss, sum / panes, min_fps);
        std::fflush(stdout);
    }
    std::printf("memory per pane: %.2f MiB ((rss at the end - rss before play-all) / %d)\n", (rss - before) / panes,
                panes);
    std::printf("rss growth from the end of the first minute to the end: %.1f MiB\n", rss - first_minute);
    QTest::mouseClick(dlg.control(kIdStopAll), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return wall->outstanding() == 0; }, 20000))
        std::fprintf(stderr, "window_memory: the streams did not close within 20 s\n");
    dlg.close();
    if (!all_live) {
        std::fprintf(stderr, "window_memory: a pane stopped drawing\n");
        return 1;
    }
    return 0;
}
