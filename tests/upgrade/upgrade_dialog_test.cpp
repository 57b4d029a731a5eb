// The upgrade dialog on the offscreen platform against a simulated camera on loopback, and the
// gradient bar it shows.
#include "tests/command/sim_fixture.h"
#include "tests/record/recorded_station.h"
#include "upgrade/batch_upgrade.h"
#include "upgrade/qt/upgrade_dialog.h"
#include "widgets/gradient_progress_ctrl.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lp {
namespace {

namespace fs = std::filesystem;

class DialogTest : public ::testing::Test {
protected:
    // Qt lets a process have only one QApplication, and it keeps argc and argv for its whole life.
    // That is why they are statics here and why the instance is created only if none exists. It is
    // never deleted, so every test in the suite shares it.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "upgrade_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void SetUp() override {
        // The pid and the test name keep parallel runs and separate tests out of each other's
        // directories, for example lp-updlg-4242-RefusedUploadSaysItFailed.
        dir = fs::temp_directory_path() / ("lp-updlg-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Only the name, which carries the version, and the size matter to the dialog. The bytes are
    // all 'f', and the full path is returned so it can be handed to the dialog.
    std::string File(const std::string& name, size_t size) {
        std::ofstream((dir / name).string(), std::ios::binary) << std::string(size, 'f');
        return (dir / name).string();
    }
    // Opens the dialog on the camera and waits until it has asked for the version.
    void Open(CUpGrade& dlg, const test::SimFixture& sim) {
        // Replacing run_box means no modal box blocks the test. Each box's text is appended to
        // boxes in the order shown, and every box is answered Ok.
        dlg.run_box = [this](QMessageBox& box) {
            boxes.push_back(box.text().toStdString());
            return int(QMessageBox::Ok);
        };
        dlg.SetTarget(sim.port(), sim.cam.ip);
        // The spy is attached before show() so a ready emitted during show is not lost. The count
        // check covers a signal that arrived before wait() would start listening.
        QSignalSpy ready(&dlg, &CUpGrade::ready);
        dlg.show();
        ASSERT_TRUE(ready.count() > 0 || ready.wait(10000));
        // ready's argument tells whether the version query succeeded. With a reachable simulated
        // camera it must be true.
        EXPECT_TRUE(ready.at(0).at(0).toBool());
    }
    // Per-test scratch directory, removed again in TearDown.
    fs::path dir;
    // Texts of every message box the dialog raised, in order.
    std::vector<std::string> boxes;
};

TEST_F(DialogTest, ShowsTheVersionUploadsOnceAndDrivesTheBar) {
    test::SimFixture sim(nlohmann::json{{"command", {{"Version", "v00.00.02.08"}, {"flash_ms", 100}}}});
    CUpGrade dlg;
    Open(dlg, sim);
    // The title is the target's IP followed by the fixed caption.
    EXPECT_EQ(dlg.windowTitle().toStdString(), "127.0.0.1 - 摄像机升级");
    EXPECT_EQ(dlg.version_label()->text().toStdString(), "v00.00.02.08");
    // The bar is hidden until an upload runs, and it is hidden again afterwards.
    EXPECT_TRUE(dlg.progress()->isHidden());

    // Neither Enter nor Escape starts the upload or closes the dialog.
    const std::string path = File("gm_ipc_patch_v00.00.03.08.img", 70000);
    // choose_file stands in for the file dialog, so Browse returns this path without user input.
    dlg.choose_file = [&](QWidget*, const QString&) { return QString::fromStdString(path); };
    dlg.Browse();
    EXPECT_EQ(dlg.findChild<QLineEdit*>("edit7104")->text().toStdString(), path);
    // Return on the dialog, Enter on the upgrade button itself and Escape are each tried. None of
    // them may start the upload or close the window.
    QTest::keyClick(&dlg, Qt::Key_Return);
    QTest::keyClick(dlg.upgrade_button(), Qt::Key_Enter);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    // Flushes anything the key presses queued before the state is checked.
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.upload_running());
    EXPECT_EQ(sim.Log().find("upload_started"), std::string::npos);

    QSignalSpy finished(&dlg, &CUpGrade::finished);
    QTest::mouseClick(dlg.upgrade_button(), Qt::LeftButton);
    // The button is disabled as soon as the click is handled, before the upload completes.
    EXPECT_FALSE(dlg.upgrade_button()->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    // finished carries the UploadOutcome as an int.
    EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(UploadOutcome::kAccepted));
    // Range 0-2 comes from 70000 / 32768. The three pieces push the position to 3, one past upper,
    // and Percent clamps that to 100.
    EXPECT_EQ(dlg.progress()->upper(), 2);
    EXPECT_EQ(dlg.progress()->GetPos(), 3);
    EXPECT_EQ(dlg.progress()->Percent(), 100);
    EXPECT_TRUE(dlg.progress()->isHidden());
    EXPECT_TRUE(dlg.busy_label()->isHidden());
    EXPECT_EQ(boxes, (std::vector<std::string>{CUpGrade::kSuccessText}));
    // One attempt per dialog.
    EXPECT_FALSE(dlg.upgrade_button()->isEnabled());
    // A direct call after the finished attempt must not start a second upload.
    dlg.UploadInteractive();
    EXPECT_FALSE(dlg.upload_running());
}

TEST_F(DialogTest, PackageOfAnotherTypeIsRefusedAndTheButtonStays) {
    // Captures the lines the station records for each upgrade attempt.
    test::RecordedStation station;
    test::SimFixture sim(nlohmann::json{{"command", {{"Version", "v00.00.02.08"}}}});
    CUpGrade dlg;
    Open(dlg, sim);
    // The last version field is the type. Here it is 21 against the camera's 08, so the package is
    // refused before any upload.
    dlg.SetFirmwarePath(File("gm_ipc_patch_v00.00.05.21.img", 1000));
    QTest::mouseClick(dlg.upgrade_button(), Qt::LeftButton);
    EXPECT_EQ(boxes, (std::vector<std::string>{kWrongPackageTypeText}));
    // Record fields, separated by '|', are: action, IP, MAC, camera version, package version,
    // result and reason.
    EXPECT_EQ(station.Lines(), (std::vector<std::string>{"upgrade|127.0.0.1|02:00:00:00:17:1|v00.00.02.08|v00.00.05.21|refused|" +
                                                         std::string(kWrongPackageTypeText)}));
    // After a refusal the button stays enabled, and no upload is running or reached the camera.
    EXPECT_TRUE(dlg.upgrade_button()->isEnabled());
    EXPECT_FALSE(dlg.upload_running());
    EXPECT_EQ(sim.Log().find("upload_started"), std::string::npos);
}

TEST_F(DialogTest, UnreachableCameraLeavesTheVersionEmptyAndUpgradeDoesNothing) {
    test::RecordedStation station;
    CUpGrade dlg;
    // Port 1 on loopback, where the test expects no camera to answer, so the version query fails.
    dlg.SetTarget(1, "127.0.0.1");
    QSignalSpy ready(&dlg, &CUpGrade::ready);
    dlg.show();
    ASSERT_TRUE(ready.wait(10000));
    // ready(false) reports the failed query, and the version label stays empty.
    EXPECT_FALSE(ready.at(0).at(0).toBool());
    EXPECT_EQ(dlg.version_label()->text().toStdString(), "");
    dlg.SetFirmwarePath(File("gm_ipc_patch_v00.00.03.08.img", 10));
    // With no connection the call returns without starting anything. The record gets the result
    // unreachable with the reason not connected, and an empty camera-version field.
    dlg.UploadInteractive();
    EXPECT_FALSE(dlg.upload_running());
    dlg.UploadInteractive();
    // The station's record keeps the attempt once.
    EXPECT_EQ(station.Lines(),
              (std::vector<std::string>{"upgrade|127.0.0.1|02:00:00:00:17:1||v00.00.03.08|unreachable|not connected"}));
}

// An upload is never cut by the window: the close box, Escape, "关闭" and reject leave the dialog
// open with a word to the operator, the camera gets the whole package, and then it closes.
TEST_F(DialogTest, ClosingDuringTheUploadIsRefusedAndTheUploadFinishes) {
    // With the upload_slow fault and upload_slow_ms at 100, the camera takes in the package
    // slowly. The upload is then still running while the close attempts below are made.
    test::SimFixture sim(nlohmann::json{
        {"command", {{"Version", "v00.00.02.08"}, {"flash_ms", 100}, {"upload_slow_ms", 100}}}, {"faults", {"upload_slow"}}});
    CUpGrade dlg;
    Open(dlg, sim);
    dlg.SetFirmwarePath(File("gm_ipc_patch_v00.00.03.08.img", 70000));
    QSignalSpy finished(&dlg, &CUpGrade::finished);
    QTest::mouseClick(dlg.upgrade_button(), Qt::LeftButton);
    // Asserted so the close attempts really happen during an upload.
    ASSERT_TRUE(dlg.upload_running());

    // close(), the 关闭 button (button2) and reject() each raise one box, and Escape raises none.
    // That accounts for the three boxes checked below.
    dlg.close();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::mouseClick(dlg.findChild<QPushButton*>("button2"), Qt::LeftButton);
    dlg.reject();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    // If the upload had already ended, the checks above would prove nothing, hence the assertion
    // and its message.
    ASSERT_TRUE(dlg.upload_running()) << "the upload ended too early to tell";
    EXPECT_EQ(boxes, std::vector<std::string>(3, CUpGrade::kCloseDuringUploadText));  // Escape is ignored silently

    ASSERT_TRUE(finished.wait(30000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(UploadOutcome::kAccepted));
    // Subcode 1 in the camera's log is the answer that accompanies an accepted upload, as the
    // upload tests also show.
    EXPECT_NE(sim.Log().find("\"subcode\":1"), std::string::npos) << sim.Log();
    EXPECT_EQ(boxes.back(), CUpGrade::kSuccessText);
    // Once the upload is over, TryClose succeeds and hides the dialog.
    EXPECT_TRUE(dlg.TryClose());
    EXPECT_FALSE(dlg.isVisible());
}

// A camera that refuses the package is never silent: "升级失败" with its reason when it gave one.
TEST_F(DialogTest, RefusedUploadSaysItFailed) {
    // The upload_fault fault makes the camera answer subcode 2, which the upgrader reports as
    // kRefused.
    test::SimFixture sim(nlohmann::json{{"command", {{"Version", "v00.00.02.08"}}}, {"faults", {"upload_fault"}}});
    CUpGrade dlg;
    Open(dlg, sim);
    // The folder, trailing slash included, must reach choose_file unchanged as its second
    // argument.
    dlg.SetPackageFolder(dir.string() + "/");
    QString offered;
    // The lambda records the folder it was offered, and it creates the package only at the moment
    // of browsing.
    dlg.choose_file = [&](QWidget*, const QString& folder) {
        offered = folder;
        return QString::fromStdString(File("gm_ipc_patch_v00.00.03.08.img", 1000));
    };
    dlg.Browse();
    EXPECT_EQ(offered.toStdString(), dir.string() + "/");
    QSignalSpy finished(&dlg, &CUpGrade::finished);
    QTest::mouseClick(dlg.upgrade_button(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), static_cast<int>(UploadOutcome::kRefused));
    EXPECT_EQ(boxes, (std::vector<std::string>{CUpGrade::kFailedText}));
}

TEST_F(DialogTest, GradientBarPercentColoursAndRange) {
    CGradientProgressCtrl bar;
    // Colours are stored with red in the low byte. The pixel checks below confirm it: 0x0000FF is
    // red, 0x00FF00 is green, and at 0.5 both channels are 0x80, so each channel is interpolated
    // and rounded.
    EXPECT_EQ(bar.ColourAt(0), 0x0000FFu);
    EXPECT_EQ(bar.ColourAt(1), 0x00FF00u);
    EXPECT_EQ(bar.ColourAt(0.5), 0x008080u);
    // In the same byte order this is red 0x70, green 0 and blue 0xD3, which matches the unfilled
    // pixel checked at the end.
    EXPECT_EQ(bar.background(), 0xD30070u);
    struct Case {
        int lower, upper, pos, percent;
    } cases[] = {{0, 2, 0, 0}, {0, 2, 1, 50}, {0, 2, 3, 100}, {0, 0, 0, 0}, {0, 0, 1, 100}, {0, 10, -3, 0}};
    for (const Case& c : cases) {
        bar.SetRange(c.lower, c.upper);
        bar.SetPos(c.pos);
        EXPECT_EQ(bar.Percent(), c.percent) << c.lower << ".." << c.upper << " at " << c.pos;
    }
    // A fixed size makes the sampled pixel coordinates meaningful: 200 wide, so 50% fills up to
    // about x = 100.
    bar.resize(200, 20);
    QImage img(bar.size(), QImage::Format_RGB32);
    bar.SetRange(0, 2);
    bar.SetPos(1);
    // The percent text is turned off so nothing is drawn over the sampled pixels.
    bar.ShowPercent(false);
    bar.render(&img);
    const QColor start = img.pixelColor(1, 10);  // gradient start: 0x0000FF is red
    EXPECT_GT(start.red(), 0xF0);
    EXPECT_LT(start.green(), 0x10);
    EXPECT_EQ(start.blue(), 0);
    // x = 190 lies beyond the 50% fill, so it shows the plain background.
    EXPECT_EQ(img.pixelColor(190, 10), QColor(0x70, 0, 0xD3));  // unfilled: the background
}

}  // namespace
}  // namespace lp
