// The PTZ dialog of an installed station, offscreen: a station folder without a language file takes
// the shipped Chinese one, and every button, label and the preset list's heading show its captions.
#include "config_ui/qt/ptz_dlg.h"

#include "tests/command/sim_fixture.h"
#include "text/text_table.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace lp {
namespace {

// Qt requires argc and argv to stay valid while the QApplication lives, so they are static. The
// offscreen platform is used unless the environment already chose one.
TEST(package_PtzDialog, ShowsTheShippedChineseCaptions) {
    static int argc = 1;
    static char name[] = "package_ptz_dlg_tests";
    static char* argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only one QApplication may exist per process, so one made by an earlier test in the same
    // process is reused.
    if (!QApplication::instance()) new QApplication(argc, argv);

    // The station folder is empty, so LoadTextTable has to take the shipped Chinese file from the
    // build's language directory.
    const std::string station = ::testing::TempDir() + "lp_ptz_station/";
    std::filesystem::create_directories(station);
    TextTable text;
    LanguageFile file;
    ASSERT_TRUE(LoadTextTable(text, file, 2, station, std::string(LP_LANGUAGE_DIR) + "/.."));

    // The simulated camera answers the Presets command with one name, "1". The test waits up to 10
    // s for the dialog's ready signal before it reads any control.
    test::SimFixture sim({{"command", {{"Presets", {{"names", {"1"}}}}}}}, "127.0.3.5");
    CPTZDlg dlg(text, "127.0.3.5", sim.port());
    QSignalSpy ready(&dlg, &CPTZDlg::ready);
    ASSERT_TRUE(ready.wait(10000));

    const struct {
        int id;
        const char* caption;
    } captions[] = {
        {kPtzIdAddPreset, "添加预置点"},
        {kPtzIdDeletePreset, "删除预置点"},
        {kPtzIdGetPresets, "获取预置点"},
        {kPtzIdGotoPreset, "调用预置点"},
        {kPtzIdCruiseOn, "巡航开启"},
        {kPtzIdCruiseOff, "巡航关闭"},
        {kPtzIdCruiseTimeSet, "设置"},
        {kPtzIdFunctionGo, "调用预置点"},
        {kPtzIdAddPresetStatic, "预置点名称"},
        {kPtzIdCruiseTimeStatic, "巡航时间设置"},
        {kPtzIdFunctionStatic, "功能预置点"},
        {kPtzIdZoomStatic, "变倍"},
        {kPtzIdFocusStatic, "聚焦"},
        {kPtzIdNote, "(请输入1到64或100到255之间的整数)"},
        {kPtzIdNote2, "(请输入1到60或100到6000之间的整数)"},
        {kPtzIdNote3, "(请输入1到255之间的整数)"},
        {kPtzIdNote4, "(84:恢复出厂设置)"},
        {kPtzIdNote5, "(103:清除设置(慎用!!))"},
    };
    // Reading property("text") works the same way for buttons and labels, so one loop checks both
    // kinds of control.
    for (const auto& c : captions) {
        QWidget* w = dlg.control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->property("text").toString().toStdString(), c.caption) << c.id;
    }
    auto* list = static_cast<QTableWidget*>(dlg.control(kPtzIdPresetList));
    // Column 0's heading carries a trailing colon, unlike the static label's caption.
    EXPECT_EQ(list->horizontalHeaderItem(0)->text().toStdString(), "预置点名称:");
}

}  // namespace
}  // namespace lp
