// The PTZ dialog on Qt's offscreen platform against a simulated camera: captions and ids, the list
// filled on opening, press and release of the hold buttons, and a refused input explained.
#include "config_ui/qt/ptz_dlg.h"

#include "../command/sim_fixture.h"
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

}  // namespace
}  // namespace lp
