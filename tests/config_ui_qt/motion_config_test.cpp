// The parameter dialog against a simulated camera: the load fills every group, changes are sent,
// apply-to-all runs on a worker, and the live picture with a drawn area (saved as an image).
#include "config_ui/qt/motion_config.h"
#include "media/stream/stream_client.h"
#include "sim/stream_server.h"
#include "sim_fleet.h"
#include "tests/record/recorded_station.h"
#include "widgets/pane_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>

namespace lp {
namespace {

using nlohmann::json;
constexpr uint16_t kPort = 15505;

class MotionConfigTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "config_ui_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    std::unique_ptr<CMotionConfig> Open(const std::string& ip, bool live, std::vector<std::string> rows) {
        CMotionConfig::Context ctx;
        ctx.row_ips = [rows] { return rows; };
        ctx.live_view = live;
        ctx.apply.port = kPort;
        ctx.apply.hold_ms = 100;
        auto d = std::make_unique<CMotionConfig>(std::move(ctx));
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
        return d;
    }

    // Everything sent so far has been handled by the camera: it answers a get on the same connection
    // only after the frames before it.
    static void Sync(CMotionConfig& d) {
        std::promise<void> done;
        d.session().Query("GetVersion", 0, [&](auto) { done.set_value(); });
        done.get_future().wait();
    }

    template <class W>
    static W* C(CMotionConfig& d, int id) {
        return static_cast<W*>(d.control(id));
    }

    std::vector<std::string> boxes;
};

TEST_F(MotionConfigTest, LoadFillsEveryGroupAndChangesAreSent) {
    json seeds = {{"Version", "v00.00.08.16"},
                  {"Title", "LINE-1"},
                  {"Colour", {{"brightness", 3}, {"contrast", -2}}},
                  {"NoiseLevel", 3},
                  {"Stream", json::array({{{"frame_rate", 20}, {"bit_rate", 6144}}, {{"frame_rate", 25}, {"bit_rate", 256}}})},
                  {"Mirror", 1},
                  {"AnalogGain", 77},
                  {"MotionSensitivity", 6},
                  {"IrCut", {{"mode", 1}, {"state", 1}}},
                  {"MainResolutions", {{"candidates", {22, 21, nullptr, nullptr}}, {"current", 21}}},
                  {"VideoCodec", 4},
                  {"AudioSwitch", 0},
                  {"TitlePos", {{"shown", 0}, {"corner", 4}}},
                  {"WhiteBalance", {{"mode", 1}, {"red_gain", 70}, {"blue_gain", 30}}},
                  {"Mtu", {{"mode", 1}, {"mtu", 1500}}},
                  {"Ntp", {{"enabled", 1}, {"zone", 2}, {"servers", {"ntp.line", "", ""}}}},
                  {"AutoReboot", {{"enabled", 1}, {"day", 3}, {"hour", 5}}},
                  {"QualityMode", 1},
                  {"KeyframeInterval", 4},
                  {"MotionAreas", {{"areas", json::array({{{"left", 0.25}, {"top", 0.25}, {"right", 0.5}, {"bottom", 0.5}}})}}}};
    test::SimFleet fleet("127.77.20", 2, kPort, seeds);
    ASSERT_TRUE(fleet.ok());
    auto d = Open(fleet.ip(0), false, {fleet.ip(0), fleet.ip(1)});
    ASSERT_TRUE(d->loaded());
    EXPECT_EQ(d->windowTitle().toStdString(), fleet.ip(0) + " - 参数设置");
    // colour / stream
    EXPECT_EQ(C<QSlider>(*d, 7031)->value(), 3);
    EXPECT_EQ(C<QSlider>(*d, 7036)->value(), -2);
    EXPECT_EQ(C<QSlider>(*d, 7040)->maximum(), 4);
    EXPECT_EQ(C<QSlider>(*d, 7040)->value(), 3);
    EXPECT_EQ(C<QLineEdit>(*d, 7107)->text(), "3");
    EXPECT_EQ(C<QComboBox>(*d, 7043)->currentIndex(), 5);
    EXPECT_EQ(C<QComboBox>(*d, 7042)->currentIndex(), 15);
    EXPECT_EQ(C<QComboBox>(*d, 7068)->currentText().toStdString(), "256  Kbps");
    // night
    EXPECT_TRUE(C<QCheckBox>(*d, 7071)->isChecked());
    EXPECT_EQ(C<QSlider>(*d, 7397)->value(), 77);
    // motion
    EXPECT_EQ(C<QSlider>(*d, 7408)->value(), 6);
    EXPECT_EQ(d->areas().count(), 1);
    EXPECT_EQ(d->areas().areas()[0].left, CMotionConfig::kPictureWidth / 4);
    // IR-cut
    EXPECT_TRUE(C<QRadioButton>(*d, 7085)->isChecked());
    EXPECT_TRUE(C<QRadioButton>(*d, 7088)->isChecked());
    EXPECT_TRUE(C<QRadioButton>(*d, 7087)->isEnabled());
    // resolutions, codec, audio
    EXPECT_EQ(C<QComboBox>(*d, 7081)->count(), 2);
    EXPECT_EQ(C<QComboBox>(*d, 7081)->currentText().toStdString(), "1280 * 720");
    EXPECT_EQ(C<QComboBox>(*d, 7422)->currentText().toStdString(), "704 * 576");
    EXPECT_EQ(C<QComboBox>(*d, 7546)->currentText().toStdString(), "H.265");
    EXPECT_TRUE(C<QRadioButton>(*d, 7555)->isChecked());
    // name / time
    EXPECT_EQ(C<QLineEdit>(*d, 7102)->text().toStdString(), "LINE-1");
    EXPECT_FALSE(C<QCheckBox>(*d, 1097)->isChecked());
    EXPECT_FALSE(C<QComboBox>(*d, 1095)->isEnabled());
    EXPECT_EQ(C<QComboBox>(*d, 1095)->currentIndex(), 3);
    // white balance, MTU, NTP, reboot, quality, keyframe, version
    EXPECT_EQ(C<QComboBox>(*d, 7609)->currentIndex(), 1);
    EXPECT_TRUE(C<QSlider>(*d, 1107)->isEnabled());
    EXPECT_EQ(C<QSlider>(*d, 1107)->value(), 70);
    EXPECT_EQ(C<QLineEdit>(*d, 1113)->text(), "1500");
    EXPECT_TRUE(C<QLineEdit>(*d, 1113)->isEnabled());
    EXPECT_EQ(C<QComboBox>(*d, 1117)->currentText().toStdString(), "UTC+02:00");
    EXPECT_EQ(C<QLineEdit>(*d, 1118)->text().toStdString(), "ntp.line");
    EXPECT_EQ(C<QComboBox>(*d, 7605)->currentIndex(), 3);
    EXPECT_EQ(C<QComboBox>(*d, 1103)->currentText().toStdString(), "05:00");
    EXPECT_TRUE(C<QRadioButton>(*d, 1124)->isChecked());
    EXPECT_EQ(C<QLineEdit>(*d, 7612)->text(), "4");
    EXPECT_EQ(C<QLineEdit>(*d, 1092)->text().toStdString(), "v00.00.08.16");
    EXPECT_TRUE(fleet.Received(0).size() > 30);  // the loads; nothing set yet
    for (const auto& n : fleet.Received(0)) EXPECT_NE(n.rfind("Set", 0), 0u) << n;

    // Changes go out on the worker, in the order made.
    C<QSlider>(*d, 7031)->setValue(-1);  // a keyboard-like change counts as a release
    C<QCheckBox>(*d, 7072)->click();
    C<QComboBox>(*d, 7081)->setCurrentIndex(C<QComboBox>(*d, 7081)->findText("1280 * 720"));  // unchanged: nothing
    C<QLineEdit>(*d, 7612)->setText("9");
    C<QPushButton>(*d, 7618)->click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"间隔时间范围 1 - 8 秒！请重新输入！"}));
    C<QLineEdit>(*d, 7612)->setText("8");
    C<QPushButton>(*d, 7618)->click();
    C<QPushButton>(*d, 7057)->click();  // "Clear": four zero areas sent
    Sync(*d);
    auto rx = fleet.Received(0);
    std::vector<std::string> sets;
    for (const auto& n : rx)
        if (n.rfind("Set", 0) == 0) sets.push_back(n);
    EXPECT_EQ(sets, (std::vector<std::string>{"SetColour", "SetFlip", "SetKeyframeInterval", "SetMotionAreas"}));
    EXPECT_EQ(fleet.server(0).Value("GetColour").value("brightness", 0), -1);
    EXPECT_EQ(fleet.server(0).Value("GetKeyframeInterval").value("value", 0), 8);

    // Apply to all on a worker: the window keeps running its event loop meanwhile.
    boxes.clear();
    bool applied = false;
    d->on_applied = [&] { applied = true; };
    C<QPushButton>(*d, 1087)->click();
    EXPECT_TRUE(d->applying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 15000));
    EXPECT_EQ(boxes, (std::vector<std::string>{"色彩/码流/帧率参数 应用到所有摄像机？", "所有摄像机 色彩/码流/帧率参数 设置成功！"}));
    EXPECT_TRUE(fleet.WaitReceived(1, "SetStream", 2));
    EXPECT_EQ(fleet.server(1).Value("GetColour").value("brightness", 0), -1);
    EXPECT_EQ(fleet.server(1).Value("GetStream", 0).value("frame_rate", 0), 20);
}

// The station's record gets the dialog's own changes when it closes: one line per group the
// operator changed, with the outcome of its last change; a copy to every camera is the run's own.
TEST_F(MotionConfigTest, ClosingRecordsOneLinePerGroupChanged) {
    test::RecordedStation station;
    test::SimFleet fleet("127.77.27", 2, kPort, {{"Version", "v00.00.08.16"}, {"KeyframeInterval", 4}});
    ASSERT_TRUE(fleet.ok());
    const std::string cam = fleet.ip(0), other = fleet.ip(1);
    auto d = Open(cam, false, {cam, other});
    for (const char* name : {"GATE-A", "GATE-B"}) {  // the name set twice
        C<QLineEdit>(*d, 7102)->setText(name);
        C<QPushButton>(*d, 1099)->click();
    }
    C<QCheckBox>(*d, 7071)->click();  // the mirror
    C<QLineEdit>(*d, 7612)->setText("12");
    C<QPushButton>(*d, 7618)->click();  // out of range: refused, nothing sent
    bool applied = false;
    d->on_applied = [&] { applied = true; };
    C<QPushButton>(*d, 7619)->click();  // quality copied to the other camera
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied; }, 15000));
    Sync(*d);
    const auto rx = fleet.Received(0);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "SetTitle"), 2);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "SetKeyframeInterval"), 0);
    const std::string copy = "params:quality|" + other + "|02:00:00:00:17:2|||ok|";
    EXPECT_EQ(station.Lines(), (std::vector<std::string>{copy}));

    d->close();  // the close box
    const std::string mine = "|" + cam + "|02:00:00:00:17:1|||";
    const std::vector<std::string> lines{copy, "params:title" + mine + "ok|", "params:night" + mine + "ok|",
                                         "params:keyframe" + mine + "refused|" + kKeyframeRangeText};
    EXPECT_EQ(station.Lines(), lines);
    d.reset();
    EXPECT_EQ(station.Lines(), lines);  // written once

    // Closed with the window it belongs to.
    auto window = std::make_unique<QWidget>();
    CMotionConfig* child = Open(cam, false, {cam}).release();
    child->setParent(window.get(), child->windowFlags());
    C<QCheckBox>(*child, 7072)->click();  // the flip
    Sync(*child);
    window.reset();
    const auto after = station.Lines();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after.back(), "params:night" + mine + "ok|");
}

TEST_F(MotionConfigTest, UnreachableCameraLeavesDefaults) {
    auto d = Open("127.77.21.9", true, {});
    EXPECT_FALSE(d->connected());
    // Defaults never read from a camera: nothing can be sent or copied.
    for (const auto& info : ParamGroups()) EXPECT_FALSE(d->control(info.button)->isEnabled()) << info.button;
    for (int id : {7031, 7546, 7102, 1099, 1114}) EXPECT_FALSE(d->control(id)->isEnabled()) << id;
    EXPECT_EQ(C<QComboBox>(*d, 7042)->currentIndex(), 20);
    EXPECT_EQ(C<QComboBox>(*d, 7068)->currentText().toStdString(), "1024 Kbps");
    EXPECT_EQ(C<QComboBox>(*d, 1117)->currentIndex(), 20);
    EXPECT_TRUE(C<QRadioButton>(*d, 7551)->isChecked());
    EXPECT_FALSE(d->preview()->playing_own());
}

// Closing the dialog while its camera has stopped answering (after GetVersion) gives the window back
// at once: no wait for the load's time-outs, no wait cursor left behind.
TEST_F(MotionConfigTest, ClosingWhileTheLoadWaitsReturnsAtOnce) {
    test::SimFleet fleet("127.77.23", 1, kPort, {{"Version", "v00.00.08.16"}}, {"cmd_silent_after_version"});
    ASSERT_TRUE(fleet.ok());
    CMotionConfig::Context ctx;
    ctx.set_busy = [](bool busy) {
        if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
        else QApplication::restoreOverrideCursor();
    };
    auto d = std::make_unique<CMotionConfig>(std::move(ctx));
    d->SetTarget(fleet.ip(0), kPort);
    d->show();
    d->Start();
    ASSERT_TRUE(fleet.WaitReceived(0, "GetTitle"));  // the load now waits on a silent camera
    QTest::qWait(100);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(d->control(1091)->isEnabled());
    const auto t0 = std::chrono::steady_clock::now();
    d.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::processEvents();  // the load's late result has nowhere to go
}

// While the load runs nothing can be sent and no group copied; afterwards the groups work.
TEST_F(MotionConfigTest, NothingIsSentOrCopiedBeforeTheLoadEnds) {
    test::SimFleet fleet("127.77.24", 2, kPort, {{"Version", "v00.00.08.16"}, {"VideoCodec", 4}, {"slow_ms", 60}},
                         {"cmd_slow"});
    ASSERT_TRUE(fleet.ok());
    CMotionConfig::Context ctx;
    ctx.row_ips = [&] { return std::vector<std::string>{fleet.ip(0), fleet.ip(1)}; };
    ctx.live_view = false;
    ctx.apply.port = kPort;
    ctx.apply.hold_ms = 100;
    CMotionConfig d(std::move(ctx));
    d.run_box = [this](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        return int(QMessageBox::Yes);
    };
    bool loaded = false;
    d.on_loaded = [&] { loaded = true; };
    d.SetTarget(fleet.ip(0), kPort);
    d.show();
    d.Start();
    ASSERT_TRUE(fleet.WaitReceived(0, "GetColour"));
    ASSERT_FALSE(loaded);
    for (const auto& info : ParamGroups()) EXPECT_FALSE(d.control(info.button)->isEnabled()) << info.button;
    EXPECT_FALSE(d.control(7546)->isEnabled());
    QTest::mouseClick(d.control(1091), Qt::LeftButton);
    d.ApplyToAll(ParamGroup::kCodec);  // also refused when asked without the button
    C<QCheckBox>(d, 7071)->click();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(d.applying());

    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 20000));
    Sync(d);
    EXPECT_TRUE(fleet.Received(1).empty());  // the other camera heard nothing
    auto rx = fleet.Received(0);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "SetMirror"), 0);
    EXPECT_EQ(C<QComboBox>(d, 7546)->currentText().toStdString(), "H.265");  // as read, not the default
    ASSERT_TRUE(d.control(1091)->isEnabled());
    QTest::mouseClick(d.control(1091), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.size() == 2; }, 10000));
    EXPECT_TRUE(fleet.WaitReceived(1, "SetVideoCodec"));
    EXPECT_EQ(fleet.server(1).Value("GetVideoCodec").value("value", 0), 4);
}

// Camera text is GBK on the wire and shown as what it says; a name is cut on a character boundary.
TEST_F(MotionConfigTest, ChineseTitleIsShownAndSentAsGbk) {
    test::SimFleet fleet("127.77.25", 1, kPort, {{"Version", "v00.00.08.16"}, {"Title", "测试"}});
    ASSERT_TRUE(fleet.ok());
    auto d = Open(fleet.ip(0), false, {fleet.ip(0)});
    EXPECT_EQ(C<QLineEdit>(*d, 7102)->text().toStdString(), "测试");
    auto title_sent = [&](const std::string& text) {
        C<QLineEdit>(*d, 7102)->setText(QString::fromStdString(text));
        QTest::mouseClick(d->control(1099), Qt::LeftButton);
        Sync(*d);
        auto hex = fleet.ReceivedHex(0, "SetTitle");
        return hex.empty() ? std::string() : hex.back().substr(12);  // the payload after the header
    };
    EXPECT_EQ(title_sent("测试"), "b2e2cad400");  // the GBK bytes and the NUL
    // Twenty characters: 40 bytes do not fit the 39 a title may have, so nineteen whole ones go.
    const std::string twenty = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";
    std::string sent = title_sent(twenty);
    ASSERT_EQ(sent.size(), (19 * 2 + 1) * 2u);
    EXPECT_EQ(sent.substr(sent.size() - 2), "00");
    EXPECT_EQ(fleet.server(0).Value("GetTitle").value("text", ""), "一二三四五六七八九十甲乙丙丁戊己庚辛壬");
}

// The live picture on the sub stream with an area drawn by mouse; the dialog is saved as
// build/<preset>/artifacts/param_dialog.png (under Xvfb, a real X server draws it).
// Every "应用到所有摄像机" can be reached on the station's smaller screens (a taskbar of 40 px):
// the dialog lies within the screen and scrolls each button into its view.
TEST_F(MotionConfigTest, EveryApplyButtonIsReachableOnTheStationScreens) {
    CMotionConfig d(CMotionConfig::Context{});
    d.SetTarget("127.77.26.1", kPort);
    d.show();
    for (QRect screen : {QRect(0, 0, 1366, 768 - 40), QRect(0, 0, 1440, 900 - 40), QRect(0, 0, 1920, 1080 - 40)}) {
        d.FitInto(screen);
        QApplication::processEvents();
        EXPECT_TRUE(screen.contains(QRect(d.pos(), d.size()))) << screen.width();
        auto* scroll = d.findChild<QScrollArea*>("groups");
        ASSERT_NE(scroll, nullptr);
        for (const auto& info : ParamGroups()) {
            QWidget* b = d.control(info.button);
            scroll->ensureWidgetVisible(b);
            QApplication::processEvents();
            const QRect in_dialog(b->mapTo(&d, QPoint(0, 0)), b->size());
            EXPECT_TRUE(d.rect().contains(in_dialog)) << screen.width() << " " << info.button;
            EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size())))
                << screen.width() << " " << info.button;
        }
    }
}

TEST_F(MotionConfigTest, LivePreviewAndDrawnArea) {
    test::SimFleet fleet("127.77.22", 1, kPort, {{"Version", "v00.00.08.16"}});
    ASSERT_TRUE(fleet.ok());
    auto stream = sim::StartStreamServer(fleet.cam(0), &fleet.server(0));
    ASSERT_TRUE(stream);
    auto d = Open(fleet.ip(0), true, {fleet.ip(0)});
    ASSERT_TRUE(d->loaded());
    PanePreview* p = d->preview();
    ASSERT_TRUE(p->ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->pane_renderer()->DrawnCount(0) >= 5; }, 20000));
    EXPECT_TRUE(p->playing_own());
    EXPECT_EQ(p->own_client()->GetStreamIndex(), 1);

    QTest::mousePress(p, Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseMove(p, QPoint(150, 120));
    QTest::mouseMove(p, QPoint(240, 200));
    QTest::mouseRelease(p, Qt::LeftButton, {}, QPoint(240, 200));
    EXPECT_EQ(d->areas().count(), 1);
    EXPECT_EQ(d->areas().areas()[0], (AreaRect{60, 50, 240, 200}));
    Sync(*d);
    auto areas = fleet.server(0).Value("GetMotionAreas");
    EXPECT_NEAR(areas["areas"][0].value("left", 0.0), 60.0 / CMotionConfig::kPictureWidth, 1e-5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->pane_renderer()->DrawnCount(0) >= 15; }, 20000));
    QApplication::processEvents();

    const std::filesystem::path dir = std::filesystem::path(LP_BINARY_DIR) / "artifacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(d->grab().save(QString::fromStdString((dir / "param_dialog.png").string())));
    EXPECT_TRUE(p->pane_renderer()->SavePng((dir / "param_preview.png").string()));
    d.reset();  // own client stopped, connection closed, renderer gone
}

}  // namespace
}  // namespace lp
