// The main window's device list (the registry's Qt model in the sortable list view) while a large
// fleet answers a search: rows are added from a receiver-like thread at the pace of a search (ROWS
// rows over SPREAD ms, conflicts and all), while a timer on the window's thread measures how late
// each of its ticks runs: the longest stall of the window's thread. Then every column is sorted both
// ways by the same path as a header click (registry sort, model refresh, synchronous repaint).
//   list_bench [ROWS] [SPREAD_MS] [RUNS]       (defaults 1000, 1000, 5)
// Run it under Xvfb (bench/window/list_bench.sh) or with QT_QPA_PLATFORM=offscreen.
#include "app/qt/device_list_model.h"
#include "discovery/device_registry.h"
#include "widgets/sortable_list_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace lp;

namespace {

std::string Mac(int i) {
    char b[24];
    // Every 50th camera shares its MAC with the one before (green rows).
    const int m = i % 50 == 49 ? i - 1 : i;
    std::snprintf(b, sizeof b, "02:00:00:00:%02X:%02X", m / 256, m % 256);
    return b;
}

std::string Ip(int i) {
    // Every 40th camera shares its address with the one before (red rows).
    const int a = i % 40 == 39 ? i - 1 : i;
    return "192.168." + std::to_string(1 + a / 200) + "." + std::to_string(20 + a % 200);
}

// CPU time of the calling thread, ms: how much of the arrival the window's thread spent working.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Counts the paint events of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int spread_ms = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    QApplication app(argc, argv);
    DeviceRegistry registry([](const std::string&) { return std::string(); });
    QStringList headers{"序号", "IP 地址", "MAC 地址", "SD卡信息", "当前版本", "最新版本", "类型", "名称", "备注"};
    DeviceListModel model(registry, headers);
    SortableListView view;
    view.setModel(&model);
    view.resize(1000, 700);
    view.show();
    PaintCounter painted;
    view.viewport()->installEventFilter(&painted);
    QApplication::processEvents();
    std::printf("platform %s, %d rows over %d ms, %d runs\n", qPrintable(QGuiApplication::platformName()), rows,
                spread_ms, runs);

    std::vector<double> stalls, busy, sorts_max, sorts_median;
    for (int run = 1; run <= runs; ++run) {
        registry.ClearDevices();
        QApplication::processEvents();
        const uint64_t gen = registry.generation();
        // The window's thread: a tick every 5 ms; how much later than due each one runs.
        constexpr int kTickMs = 5;
        QElapsedTimer since;
        since.start();
        qint64 last = 0, worst = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = since.nsecsElapsed();
            if (last) worst = std::max(worst, now - last - kTickMs * 1000000LL);
            last = now;
        });
        tick.start(kTickMs);
        std::atomic<bool> done{false};
        const double cpu0 = ThreadCpuMs();
        painted.paints = 0;
        std::thread receiver([&] {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < rows; ++i) {
                std::this_thread::sleep_until(t0 + std::chrono::microseconds(int64_t(i) * spread_ms * 1000 / rows));
                registry.AddDevice(nullptr, Ip(i), 81 + i % 3, "CAM" + std::to_string(i), Mac(i), gen);
            }
            done = true;
        });
        // The window's own event loop, ended by the tick once every row is shown (a loop of processEvents
        // would spin and cost the thread's time itself).
        QEventLoop loop;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (done && model.rowCount() >= rows) loop.quit();
        });
        loop.exec();
        receiver.join();
        for (int k = 0; k < 10; ++k) QApplication::processEvents();  // the last repaints
        tick.stop();
        stalls.push_back(worst / 1e6);
        busy.push_back(ThreadCpuMs() - cpu0);
        const int paints = painted.paints;

        std::vector<double> sorts;
        for (int column = 0; column < kColumnCount; ++column) {
            for (bool ascending : {true, false}) {
                QElapsedTimer t;
                t.start();
                registry.Sort(column, ascending);
                model.Refresh();
                view.viewport()->repaint();
                sorts.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        sorts_max.push_back(*std::max_element(sorts.begin(), sorts.end()));
        sorts_median.push_back(Median(sorts));
        std::printf("run %d: rows %d, longest stall of the window's thread %.1f ms (busy %.0f ms, %d repaints of the "
                    "list while they arrived); sorting by a column: median %.1f ms, slowest %.1f ms\n",
                    run, model.rowCount(), stalls.back(), busy.back(), paints, sorts_median.back(), sorts_max.back());
    }
    std::printf("summary: longest stall median %.1f ms, max %.1f ms; window's thread busy median %.0f ms; slowest "
                "sort median %.1f ms, max %.1f ms (targets: stall <= 50 ms, sort < 50 ms)\n",
                Median(stalls), *std::max_element(stalls.begin(), stalls.end()), Median(busy), Median(sorts_max),
                *std::max_element(sorts_max.begin(), sorts_max.end()));
    return 0;
}
