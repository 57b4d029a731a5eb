// netid_drive: runs the main window against real cameras and works the network identity as an
// operator would: opens "网络设置" for one camera, gives it a new address and presses OK, then presses
// "重新分配 IP地址" and answers Yes; screenshots after each step. Prints the final rows ("row IP").
// Started by the network identity end-to-end test inside the test network's PC namespace under Xvfb.
//   netid_drive --home DIR --shots DIR --camera IP --new-ip IP --password P --cameras N
// Exit 0 when every step showed what it should; otherwise 1 with the failed step on stderr.
#include "app/control_ids.h"
#include "app/qt/lanprobe_dlg.h"
#include "discovery/qt/set_net_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <cstring>
#include <iostream>
#include <map>
#include <set>

namespace {

using namespace lp;

int Fail(const std::string& step) {
    std::cerr << "netid_drive: " << step << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::map<std::string, std::string> a;
    for (int i = 1; i + 1 < argc; i += 2) a[argv[i]] = argv[i + 1];
    const int cameras = std::atoi(a["--cameras"].c_str());
    CoreOptions options;
    options.home = a["--home"];
    options.audio_device = "null";
    CLanProbeDlg dlg(options);
    int messages = 0;
    dlg.run_box = [&](QMessageBox& box) {
        std::cerr << "message: " << box.text().toStdString() << "\n";
        if (box.standardButtons() & QMessageBox::Yes) return int(QMessageBox::Yes);
        ++messages;
        return int(QMessageBox::Ok);
    };
    dlg.Initialise();
    dlg.show();
    auto shot = [&](const char* name) { dlg.grab().save(QString::fromStdString(a["--shots"] + "/" + name)); };
    LanProbeCore& core = dlg.core();
    auto row_of = [&](const std::string& ip) {
        const auto rows = core.registry().Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].cells[kColIp] == ip) return static_cast<int>(i);
        return -1;
    };

    if (!QTest::qWaitFor([&] { return core.registry().RowCount() >= cameras; }, 10000)) return Fail("search found too few rows");
    // The list menu's "网络设置" on the camera's row.
    core.SelectRow(row_of(a["--camera"]));
    dlg.RunCommand(kCmdNetworkSettings);
    CSetNet* w = dlg.set_net();
    if (!QTest::qWaitFor([&] { return w->isVisible(); }, 5000)) return Fail("the network settings window did not open");
    auto* ip = qobject_cast<QLineEdit*>(w->control(CSetNet::kIdIp));
    if (ip->text().toStdString() != a["--camera"]) return Fail("the window shows " + ip->text().toStdString());
    ip->setText(QString::fromStdString(a["--new-ip"]));
    qobject_cast<QLineEdit*>(w->control(CSetNet::kIdPassword))->setText(QString::fromStdString(a["--password"]));
    shot("netid_settings.png");
    QTest::mouseClick(w->control(CSetNet::kIdOk), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !w->isVisible(); }, 5000)) return Fail("the window stayed after OK");
    if (messages != 0) return Fail("a message after OK");
    if (row_of(a["--camera"]) >= 0) return Fail("the changed camera's row stayed");

    // "重新分配 IP地址", once the buttons are back after the start-up search.
    QWidget* reassign = dlg.control(kIdReassignIp);
    if (!QTest::qWaitFor([&] { return reassign->isEnabled(); }, 10000)) return Fail("button 1081 stayed disabled");
    QTest::mouseClick(reassign, Qt::LeftButton);
    // Phase 1 empties the list; the final search fills it with every camera at its own address.
    if (!QTest::qWaitFor([&] { return core.registry().RowCount() == 0; }, 10000)) return Fail("phase 1 did not start");
    const bool done = QTest::qWaitFor(
        [&] {
            std::set<std::string> ips;
            for (const auto& r : core.registry().Rows()) ips.insert(r.cells[kColIp]);
            return static_cast<int>(ips.size()) == cameras && core.registry().RowCount() == cameras;
        },
        30000);
    shot("netid_reassigned.png");
    for (const auto& r : core.registry().Rows()) std::cout << "row " << r.cells[kColIp] << "\n";
    if (!done) return Fail("the fleet did not come back at unique addresses");
    return 0;
}
