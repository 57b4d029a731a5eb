// The device list's Qt model catching up with the registry while receivers add rows and workers
// change cells: after every refresh it shows exactly the registry's rows and colours, and it tells
// the view only what changed (appended rows as one run, changed rows alone).
#include "app/qt/device_list_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace lp {
namespace {

class DeviceListModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "device_list_model_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    // From a receiver-like thread, as the registry's rows arrive in a search.
    void AddFromAnotherThread(int first, int count) {
        const uint64_t gen = registry.generation();
        std::thread([&] {
            for (int i = first; i < first + count; ++i)
                registry.AddDevice(nullptr, Ip(i), 81, "CAM" + std::to_string(i), Mac(i), gen);
        }).join();
    }
    // Every 10th camera shares its address with the one before, every 7th its MAC.
    static std::string Ip(int i) { return "192.168.1." + std::to_string(i % 10 == 9 ? i - 1 : i); }
    static std::string Mac(int i) { return "02:00:00:00:00:" + std::to_string(i % 7 == 6 ? i - 1 : i); }

    void ExpectShowsTheRegistry(const char* after) {
        SCOPED_TRACE(after);
        const auto rows = registry.Rows();
        ASSERT_EQ(model.rowCount(), static_cast<int>(rows.size()));
        for (int r = 0; r < model.rowCount(); ++r) {
            for (int c = 0; c < kColumnCount; ++c)
                ASSERT_EQ(model.data(model.index(r, c), Qt::DisplayRole).toString().toStdString(), rows[r].cells[c])
                    << "row " << r << " column " << c;
            const QVariant bg = model.data(model.index(r, 0), Qt::BackgroundRole);
            ASSERT_EQ(bg.isValid(), rows[r].colour.has_value()) << "row " << r;
            if (bg.isValid()) {
                const QColor q = bg.value<QBrush>().color();
                EXPECT_EQ(Rgb(q.red(), q.green(), q.blue()), *rows[r].colour) << "row " << r;
            }
        }
    }

    DeviceRegistry registry{nullptr};
    DeviceListModel model{registry, QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i"}};
};

TEST_F(DeviceListModelTest, ShowsTheRegistryAfterEveryKindOfChange) {
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"rows arriving with conflicts", [&] { AddFromAnotherThread(0, 40); }},
        {"more rows, recolouring earlier ones", [&] { AddFromAnotherThread(40, 40); }},
        {"cells written by a fleet operation", [&] {
             for (int r = 0; r < 80; r += 3) registry.SetCell(r, kColSd, "SD " + std::to_string(r));
         }},
        {"a colour set and cleared", [&] {
             registry.SetColour(5, Rgb(1, 2, 3));
             registry.SetColour(8, std::nullopt);
         }},
        {"cells written, then rows added", [&] {
             registry.SetCell(79, kColName, "last");
             AddFromAnotherThread(80, 5);
             registry.SetCell(82, kColName, "new");
         }},
        {"sorted", [&] { registry.Sort(kColIp, false); }},
        {"a row removed", [&] { registry.RemoveRow(3); }},
        {"cleared, then a new search", [&] {
             registry.ClearDevices();
             AddFromAnotherThread(100, 12);
         }},
    };
    for (const auto& [what, step] : steps) {
        step();
        QApplication::processEvents();  // the refresh queued by the first note
        ExpectShowsTheRegistry(what);
    }
}

TEST_F(DeviceListModelTest, TellsTheViewOnlyWhatChanged) {
    AddFromAnotherThread(0, 5);
    QApplication::processEvents();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // A burst of 200 rows between two turns of the event loop: one insertion of the whole run.
    AddFromAnotherThread(5, 200);
    registry.SetCell(2, kColSd, "x");
    QApplication::processEvents();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(inserted[0][2].toInt(), 204);
    // Of the rows already shown only the written one changed: the view hears of it alone.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_TRUE(reset.empty());

    changed.clear();
    registry.SetCell(150, kColSd, "y");
    registry.SetCell(151, kColSd, "y");
    QApplication::processEvents();
    ASSERT_EQ(changed.size(), 1);  // neighbours in one run
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 150);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 151);
    EXPECT_EQ(inserted.size(), 1);
}

// Rows arriving one per event-loop turn (a search of a large fleet): after a few quick refreshes the
// model catches up at most every kBurstIntervalMs, so the view is told far fewer times than there
// were rows, and the last rows are shown soon after the burst.
TEST_F(DeviceListModelTest, ABurstOfRowsIsShownInFewSteps) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QElapsedTimer took;
    took.start();
    const uint64_t gen = registry.generation();
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i) {
        registry.AddDevice(nullptr, Ip(i), 81, "CAM", Mac(i), gen);
        QApplication::processEvents();
    }
    const qint64 burst_ms = took.elapsed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == kRows; }, 5000));
    ExpectShowsTheRegistry("after the burst");
    // However slow the machine made the loop, the steps are bounded by its length.
    EXPECT_LE(inserted.size(), DeviceListModel::kBurstRefreshes + burst_ms / DeviceListModel::kBurstIntervalMs + 2);
    EXPECT_LT(inserted.size(), kRows);
}

}  // namespace
}  // namespace lp
