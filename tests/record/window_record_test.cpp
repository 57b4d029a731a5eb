// What the station record keeps of the parameter and upgrade dialogs, driven as an operator would
// against simulated cameras on loopback: station_log.csv gets one line per group the operator
// changed when the parameter dialog closes, and a line for an upgrade refused before any upload.
#include "config_ui/qt/motion_config.h"
#include "record/station_log.h"
#include "record/station_record.h"
#include "sim_fleet.h"
#include "upgrade/batch_upgrade.h"
#include "upgrade/qt/upgrade_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

namespace lp {
namespace {

namespace fs = std::filesystem;
constexpr uint16_t kPort = 15505;

class WindowRecordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "record_window_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lp-recwin-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        StationRecord::Options o;
        o.folder = dir.string() + "/";
        o.station = "line-2";
        o.mac_of = [](const std::string& ip) { return "02:00:00:00:17:" + ip.substr(ip.rfind('.') + 1); };
        record = std::make_unique<StationRecord>(o);
        sink = std::make_unique<ScopedChangeSink>(*record);
    }
    void TearDown() override {
        sink.reset();
        record.reset();
        fs::remove_all(dir);
    }

    std::unique_ptr<CMotionConfig> OpenParams(const std::string& ip, std::vector<std::string> rows,
                                              QWidget* parent = nullptr) {
        CMotionConfig::Context ctx;
        ctx.row_ips = [rows] { return rows; };
        ctx.live_view = false;
        ctx.apply.port = kPort;
        ctx.apply.hold_ms = 100;
        auto d = std::make_unique<CMotionConfig>(std::move(ctx), parent);
        d->run_box = [this](QMessageBox& box) {
            boxes.push_back(box.text().toStdString());
            return int(QMessageBox::Yes);
        };
        d->SetTarget(ip, kPort);
        bool loaded = false;
        d->on_loaded = [&loaded] { loaded = true; };
        d->show();
        d->Start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 15000));
        d->on_loaded = nullptr;
        EXPECT_TRUE(d->loaded());
        return d;
    }
    // Everything the dialog queued before has been sent: a get on its connection runs after it.
    static void Sync(CMotionConfig& d) {
        std::promise<void> done;
        d.session().Query("GetVersion", 0, [&](auto) { done.set_value(); });
        done.get_future().wait();
    }
    template <class W>
    static W* C(CMotionConfig& d, int id) {
        return static_cast<W*>(d.control(id));
    }

    // "operation ip mac result [detail]" per line of station_log.csv, in file order.
    std::vector<std::string> Lines() const {
        const StationLogRead read = ReadStationLog(dir.string() + "/" + kStationLogFileName);
        EXPECT_TRUE(read.notes.empty());
        std::vector<std::string> out;
        for (const auto& e : read.entries) {
            EXPECT_EQ(e.station, "line-2");
            out.push_back(e.operation + " " + e.ip + " " + e.mac + " " + e.result + (e.detail.empty() ? "" : " " + e.detail));
        }
        return out;
    }

    fs::path dir;
    std::unique_ptr<StationRecord> record;
    std::unique_ptr<ScopedChangeSink> sink;
    std::vector<std::string> boxes;
};

TEST_F(WindowRecordTest, ParameterDialogLeavesOneLinePerGroupChangedWhenItCloses) {
    test::SimFleet fleet("127.77.23", 2, kPort, {{"Version", "v00.00.08.16"}, {"Title", "LINE-1"}, {"KeyframeInterval", 4}});
    ASSERT_TRUE(fleet.ok());
    const std::string cam = fleet.ip(0), other = fleet.ip(1);
    auto d = OpenParams(cam, {cam, other});

    // The name set twice, the mirror once, a keyframe interval out of range (refused, nothing sent).
    for (const char* name : {"GATE-A", "GATE-B"}) {
        C<QLineEdit>(*d, 7102)->setText(name);
        QTest::mouseClick(C<QPushButton>(*d, 1099), Qt::LeftButton);
    }
    QTest::mouseClick(C<QCheckBox>(*d, 7071), Qt::LeftButton);
    C<QLineEdit>(*d, 7612)->setText("12");
    QTest::mouseClick(C<QPushButton>(*d, 7618), Qt::LeftButton);
    // A copy to every camera is the run's own record, not the dialog's.
    bool applied = false;
    d->on_applied = [&] { applied = true; };
    d->ApplyToAll(ParamGroup::kQuality);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 15000));
    Sync(*d);
    const auto rx = fleet.Received(0);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "SetTitle"), 2);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "SetKeyframeInterval"), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"params:quality " + other + " 02:00:00:00:17:2 ok"}));

    d->close();  // the close box
    const std::string mac = "02:00:00:00:17:1";
    EXPECT_EQ(Lines(), (std::vector<std::string>{"params:quality " + other + " 02:00:00:00:17:2 ok",
                                                 "params:title " + cam + " " + mac + " ok",
                                                 "params:night " + cam + " " + mac + " ok",
                                                 "params:keyframe " + cam + " " + mac + " refused " + kKeyframeRangeText}));
    d.reset();  // closed once, written once
    EXPECT_EQ(Lines().size(), 4u);

    // Closed with the window it belongs to: the lines are written all the same.
    auto window = std::make_unique<QWidget>();
    CMotionConfig* child = OpenParams(cam, {cam, other}, window.get()).release();
    C<QLineEdit>(*child, 7102)->setText("GATE-C");
    QTest::mouseClick(C<QPushButton>(*child, 1099), Qt::LeftButton);
    Sync(*child);
    window.reset();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "params:title " + cam + " " + mac + " ok");
}

TEST_F(WindowRecordTest, UpgradeRefusedBeforeAnyUploadIsRecorded) {
    test::SimFleet fleet("127.77.24", 1, kPort, {{"Version", "v00.00.02.08"}});
    ASSERT_TRUE(fleet.ok());
    auto open = [&](const std::string& ip, const std::string& package, bool reachable) {
        auto dlg = std::make_unique<CUpGrade>();
        dlg->run_box = [this](QMessageBox& box) {
            boxes.push_back(box.text().toStdString());
            return int(QMessageBox::Ok);
        };
        dlg->SetTarget(kPort, ip);
        QSignalSpy ready(dlg.get(), &CUpGrade::ready);
        dlg->show();
        const bool opened = ready.count() > 0 || ready.wait(10000);
        EXPECT_TRUE(opened);
        if (opened) EXPECT_EQ(ready.at(0).at(0).toBool(), reachable);
        const std::string path = (dir / package).string();
        std::ofstream(path, std::ios::binary) << std::string(1000, 'u');
        dlg->SetFirmwarePath(path);
        return dlg;
    };
    // Nobody at this address: "升级" does nothing, once and for all.
    auto dlg = open("127.77.24.9", "gm_ipc_patch_v00.00.03.08.img", false);
    QTest::mouseClick(dlg->upgrade_button(), Qt::LeftButton);
    QTest::mouseClick(dlg->upgrade_button(), Qt::LeftButton);
    // A package of another camera type is refused with its message.
    dlg = open(fleet.ip(0), "gm_ipc_patch_v00.00.03.16.img", true);
    QTest::mouseClick(dlg->upgrade_button(), Qt::LeftButton);
    EXPECT_EQ(boxes, (std::vector<std::string>{kWrongPackageTypeText}));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "upgrade 127.77.24.9 02:00:00:00:17:9 unreachable not connected",
                           "upgrade " + fleet.ip(0) + " 02:00:00:00:17:1 refused " + kWrongPackageTypeText}));
    const StationLogRead read = ReadStationLog(dir.string() + "/" + kStationLogFileName);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].new_value, "v00.00.03.08");
    EXPECT_EQ(read.entries[1].old_value, "v00.00.02.08");
}

}  // namespace
}  // namespace lp
