// The PTZ dialog on Qt's offscreen platform against a simulated camera: captions and ids, the list
// filled on opening, press and release of the hold buttons, and a refused input explained.
#include "config_ui/qt/ptz_dlg.h"

#include "../command/sim_fixture.h"
#include "platform/tcp.h"
#include "text/text_table.h"
#include "widgets/pane_preview.h"
#include "tests/stream/stream_test_util.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>

namespace lp {
namespace {

using nlohmann::json;

class PtzDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "ptz_dlg_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    // Waits until the dialog's worker has handled everything queued so far and its results are shown.
    static void Drain(CPTZDlg& dlg) {
        std::atomic<bool> done{false};
        dlg.AfterQueued([&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
        QApplication::processEvents();
    }
    static std::vector<json> PtzEvents(const test::SimFixture& sim) {
        std::vector<json> out;
        std::istringstream in(sim.Log());
        for (std::string line; std::getline(in, line);) {
            json e = json::parse(line, nullptr, false);
            if (e.is_object() && e.value("event", "") == "ptz") out.push_back(e);
        }
        return out;
    }
};

TEST_F(PtzDialogTest, OpensFilledAndTheHoldButtonsSendOnPressAndRelease) {
    test::SimFixture sim({{"command", {{"Presets", {{"names", {"1", "", "101"}}}}, {"CruiseTime", "30"}}}}, "127.0.3.3");
    TextTable text;
    LanguageFile lf;
    LoadTextTable(text, lf, 0, ::testing::TempDir());
    SetPtzSFlag(false);
    CPTZDlg dlg(text, "127.0.3.3", sim.port());
    QSignalSpy ready(&dlg, &CPTZDlg::ready);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_TRUE(ready.at(0).at(0).toBool());
    EXPECT_EQ(dlg.windowTitle().toStdString(), "127.0.3.3 - 云台设置");
    EXPECT_EQ(static_cast<QPushButton*>(dlg.control(kPtzIdCruiseOn))->text().toStdString(), "Cruise Start");

    auto* list = static_cast<QTableWidget*>(dlg.control(kPtzIdPresetList));
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->item(1, 0)->text().toStdString(), "101");
    EXPECT_EQ(static_cast<QLineEdit*>(dlg.control(kPtzIdCruiseTimeEdit))->text().toStdString(), "30");

    QTest::mousePress(dlg.control(kPtzIdS), Qt::LeftButton);
    QTest::mouseRelease(dlg.control(kPtzIdS), Qt::LeftButton);
    QTest::mousePress(dlg.control(kPtzIdLeft), Qt::LeftButton);
    QTest::mouseRelease(dlg.control(kPtzIdLeft), Qt::LeftButton);
    QTest::mousePress(dlg.control(kPtzIdS), Qt::LeftButton);
    QTest::mouseRelease(dlg.control(kPtzIdS), Qt::LeftButton);
    // The camera answers the list query only after the frames before it on the same connection.
    QTest::mouseClick(dlg.control(kPtzIdGetPresets), Qt::LeftButton);
    Drain(dlg);
    std::vector<uint32_t> actions;
    for (const json& e : PtzEvents(sim)) actions.push_back(e["action"]);
    EXPECT_EQ(actions, (std::vector<uint32_t>{13, 2, 13, 10}));

    // A preset out of range: nothing sent, the status line says why, the edit keeps the text.
    auto* edit = static_cast<QLineEdit*>(dlg.control(kPtzIdPresetEdit));
    edit->setText("99");
    QTest::mouseClick(dlg.control(kPtzIdAddPreset), Qt::LeftButton);
    Drain(dlg);
    EXPECT_NE(dlg.status().toStdString().find("1-64 or 100-255"), std::string::npos);
    EXPECT_EQ(edit->text().toStdString(), "99");
    // A good one: the list grows and the edit is emptied.
    edit->setText("64");
    QTest::mouseClick(dlg.control(kPtzIdAddPreset), Qt::LeftButton);
    Drain(dlg);
    EXPECT_TRUE(dlg.status().isEmpty());
    EXPECT_EQ(edit->text().toStdString(), "");
    EXPECT_EQ(list->rowCount(), 3);
}

TEST_F(PtzDialogTest, WithoutACameraTheDialogOpensAndSaysSo) {
    TextTable text;
    LanguageFile lf;
    LoadTextTable(text, lf, 0, ::testing::TempDir());
    CPTZDlg dlg(text, "127.0.3.4", 1);  // nothing listens there
    QSignalSpy ready(&dlg, &CPTZDlg::ready);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_FALSE(ready.at(0).at(0).toBool());
    QTest::mouseClick(dlg.control(kPtzIdCruiseOn), Qt::LeftButton);
    Drain(dlg);
    EXPECT_EQ(dlg.status().toStdString(), "no connection to the camera");
}

TEST_F(PtzDialogTest, ThePictureAreaShowsTheMainStream) {
    test::SimStreamCamera cam({{"stream", {{"main", {{"clip", "cam_704x576.h264"}}}}}}, test::TestIp(31));
    ASSERT_TRUE(cam.ok());
    TextTable text;
    LanguageFile lf;
    LoadTextTable(text, lf, 0, ::testing::TempDir());
    DecoderOpenLock lock;
    CPTZDlg dlg(text, cam.cam.ip, 5505, &lock);
    auto* preview = static_cast<PanePreview*>(dlg.control(kPtzIdPicture));
    ASSERT_TRUE(preview->ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->pane_renderer()->DrawnCount(0) > 0; }, 15000));
    EXPECT_TRUE(preview->playing_own());
    // The dialog as the operator sees it, kept for a look.
    dlg.resize(900, 560);
    dlg.show();
    QApplication::processEvents();
    const std::string artifacts = std::string(LP_BINARY_DIR) + "/artifacts";
    std::filesystem::create_directories(artifacts);
    dlg.grab().save(QString::fromStdString(artifacts + "/ptz_dialog.png"));
    EXPECT_NE(cam.Log().find("\"event\":\"stream_request\",\"index\":0"), std::string::npos) << cam.Log().substr(0, 400);
}

// "删除预置点" deletes the preset that was selected when clicked; the rebuilt list has no
// selection, so a second click deletes nothing (it used to delete the next preset).
TEST_F(PtzDialogTest, DeleteClickedTwiceDeletesOnlyTheSelectedPreset) {
    test::SimFixture sim({{"command", {{"Presets", {{"names", {"1", "2", "3"}}}}}}}, "127.0.3.5");
    TextTable text;
    LanguageFile lf;
    LoadTextTable(text, lf, 0, ::testing::TempDir());
    CPTZDlg dlg(text, "127.0.3.5", sim.port());
    QSignalSpy ready(&dlg, &CPTZDlg::ready);
    ASSERT_TRUE(ready.wait(10000));
    auto* list = static_cast<QTableWidget*>(dlg.control(kPtzIdPresetList));
    ASSERT_EQ(list->rowCount(), 3);
    list->selectRow(1);
    QTest::mouseClick(dlg.control(kPtzIdDeletePreset), Qt::LeftButton);
    Drain(dlg);
    EXPECT_TRUE(list->selectionModel()->selectedRows().isEmpty());
    QTest::mouseClick(dlg.control(kPtzIdDeletePreset), Qt::LeftButton);
    Drain(dlg);
    // Two clicks before the list comes back: the second names a preset already gone.
    list->selectRow(0);
    QTest::mouseClick(dlg.control(kPtzIdDeletePreset), Qt::LeftButton);
    QTest::mouseClick(dlg.control(kPtzIdDeletePreset), Qt::LeftButton);
    Drain(dlg);
    std::vector<std::pair<uint32_t, std::string>> deletes;
    for (const json& e : PtzEvents(sim))
        if (e["action"] == 20) deletes.emplace_back(e["action"], e["param"]);
    EXPECT_EQ(deletes, (std::vector<std::pair<uint32_t, std::string>>{{20, "2"}, {20, "1"}}));
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->item(0, 0)->text().toStdString(), "3");
}

// An address whose listener has a full accept queue: the kernel drops further SYNs there, so a
// connect to it just waits.
struct SynDropper {
    explicit SynDropper(const std::string& ip) {
        uint32_t addr = 0;
        if (!TextToIpv4(ip, addr)) return;
        listener = TcpListen(addr, 0, 0);
        port = LocalPort(listener);
        for (int i = 0; i < 8; ++i) {
            Socket s = TcpConnect(addr, port, 300);
            if (!s) break;
            queued.push_back(std::move(s));
        }
        dropping = listener && !TcpConnect(addr, port, 300);
    }
    Socket listener;
    uint16_t port = 0;
    std::vector<Socket> queued;
    bool dropping = false;
};

// Closing the PTZ dialog while its connect waits gives the window back at once; so does stopping a
// picture whose stream is still opening (the open is left to end on its own).
TEST_F(PtzDialogTest, ClosingWhileTheConnectWaitsReturnsAtOnce) {
    SynDropper silent("127.0.3.6");
    ASSERT_TRUE(silent.dropping);
    TextTable text;
    LanguageFile lf;
    LoadTextTable(text, lf, 0, ::testing::TempDir());
    auto dlg = std::make_unique<CPTZDlg>(text, "127.0.3.6", silent.port);
    dlg->show();
    QTest::qWait(100);
    auto t0 = std::chrono::steady_clock::now();
    dlg.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));

    DecoderOpenLock lock;
    auto preview = std::make_unique<PanePreview>(352, 288);
    ASSERT_TRUE(preview->ok());
    preview->StartOwn("127.0.3.6", silent.port, 0, &lock);
    QTest::qWait(100);
    t0 = std::chrono::steady_clock::now();
    preview.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_TRUE(PanePreview::WaitAbandonedOpens(20000));  // ends by its own time-outs
}

// The dialog fits the smallest station screen (1366 x 768) with a taskbar and a window frame.
TEST_F(PtzDialogTest, FitsTheSmallestStationScreen) {
    TextTable text;
    LanguageFile lf;
    LoadTextTable(text, lf, 0, ::testing::TempDir());
    CPTZDlg dlg(text, "127.0.3.7", 1);
    const QSize need = dlg.minimumSizeHint().expandedTo(dlg.minimumSize());
    EXPECT_LE(need.width(), 1366 - 16);
    EXPECT_LE(need.height(), 768 - 40 - 40);
}

}  // namespace
}  // namespace lp
