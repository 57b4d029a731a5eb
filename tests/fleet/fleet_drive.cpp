// fleet_drive: runs the main window against real cameras and works the maintenance commands as an
// operator would, from their buttons and menu entries: SD check, alarm voice for all, format and
// reboot of the selected camera, format of every card with its wait. Message boxes are answered Yes
// and remembered. Started by the fleet end-to-end test inside the test network's PC namespace.
//   fleet_drive --home DIR
// Exit 0 when every step showed what it should; otherwise 1 with the failed step on stderr.
#include "app/control_ids.h"
#include "app/fleet_commands.h"
#include "app/qt/lanprobe_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <cstring>
#include <iostream>

namespace {

using namespace lp;

// Runs the event loop until pred holds or ms pass.
bool WaitUntil(const std::function<bool()>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(20);
    }
    return true;
}

int RowOf(LanProbeCore& core, const std::string& ip) {
    for (int r = 0; r < core.registry().RowCount(); ++r)
        if (core.registry().Cell(r, kColIp) == ip) return r;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--home") == 0) home = argv[i + 1];
    QApplication app(argc, argv);
    CoreOptions o;
    o.home = home;
    CLanProbeDlg dlg(o);
    std::vector<std::string> boxes;
    dlg.run_box = [&boxes](QMessageBox& box) {
        boxes.push_back(box.text().toStdString());
        return int(QMessageBox::Yes);
    };
    dlg.Initialise();
    dlg.show();
    LanProbeCore& core = dlg.core();
    auto fail = [&](const std::string& step) {
        std::cerr << "fleet_drive: " << step << "\n";
        for (const auto& b : boxes) std::cerr << "  box: " << b << "\n";
        return 1;
    };
    auto enabled = [&](int id) { return dlg.control(id)->isEnabled(); };
    auto box_seen = [&](const std::string& text) { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); };

    if (!WaitUntil([&] { return core.registry().RowCount() >= 4 && enabled(kIdCheckSd); }, 15000))
        return fail("search: four cameras and the buttons back");

    QTest::mouseClick(dlg.control(kIdCheckSd), Qt::LeftButton);
    if (enabled(kIdCheckSd) || enabled(kIdSearch)) return fail("SD check: buttons held while it runs");
    if (!WaitUntil([&] { return enabled(kIdCheckSd); }, 20000)) return fail("SD check: buttons back");
    if (core.registry().Cell(RowOf(core, "192.168.1.51"), kColSd) != "8192 M / 32768 M") return fail("SD check: .51 cell");
    if (!core.registry().Cell(RowOf(core, "192.168.1.52"), kColSd).empty()) return fail("SD check: silent .52 cell");

    QTest::mouseClick(dlg.control(kIdAlarmVoiceOff), Qt::LeftButton);
    if (!WaitUntil([&] { return enabled(kIdAlarmVoiceOff) && !core.fleet().busy(); }, 20000))
        return fail("alarm voice off for all");

    core.SelectRow(RowOf(core, "192.168.1.51"));
    dlg.RunCommand(kCmdFormatSd);
    if (!WaitUntil([&] { return box_seen(FleetCommands::kFormatOneStarted); }, 20000)) return fail("format one");

    core.SelectRow(RowOf(core, "192.168.1.54"));
    dlg.RunCommand(kCmdRebootSelected);
    if (!box_seen("确定要重启摄像机 192.168.1.54 ?")) return fail("reboot: question");

    QTest::mouseClick(dlg.control(kIdFormatAllSd), Qt::LeftButton);
    if (!box_seen(FleetCommands::kFormatAllQuestion) || enabled(kIdSearch)) return fail("format all: question, buttons held");
    if (!WaitUntil([&] { return box_seen(LanProbeCore::kFormatDoneText); }, 30000)) return fail("format all: final message");
    for (int id : {kIdSearch, kIdReassignIp, kIdCheckVersion, kIdReassignMac, kIdPlayAll, kIdStopAll, kIdFullScreen,
                   kIdCheckSd, kIdFormatAllSd, kIdUpgradeAll})
        if (core.OperationAvailable(id) && !WaitUntil([&] { return enabled(id); }, 2000))
            return fail("format all: button " + std::to_string(id) + " back");
    core.fleet().Wait();
    std::cout << "fleet_drive: every step done\n";
    return 0;
}
