#include "app/qt/lanprobe_app.h"

#include "app/qt/lanprobe_dlg.h"
#include "platform/instance_lock.h"

#include <QPixmap>
#include <QTimer>

namespace lp {

int CLanProbeApp::InitInstance(CoreOptions options, const std::string& screenshot, int exit_after_ms) {
    auto lock = InstanceLock::Acquire(kInstanceName);
    if (!lock) return -1;  // silently: the running instance stays as it is

    CLanProbeDlg dlg(std::move(options));
    if (exit_after_ms >= 0) {
        // Unattended runs (smoke tests, demo snapshots): no person answers message boxes.
        dlg.run_box = [](QMessageBox& box) {
            QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
            return box.exec();
        };
        QTimer::singleShot(exit_after_ms, &dlg, [&dlg, screenshot] {
            if (!screenshot.empty()) dlg.grab().save(QString::fromStdString(screenshot));
            dlg.close();
        });
    }
    dlg.Initialise();
    dlg.exec();
    return 0;
}

}  // namespace lp
