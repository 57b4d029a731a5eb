/*
 * Starts the Qt window after claiming the single-instance lock, and picks the language of Qt's
 * standard texts from the environment. For unattended runs it makes message boxes close
 * themselves, schedules button presses and screenshots on timers, and then closes the window.
 * Otherwise the dialog runs modally until the operator closes it.
 */
#include "app/qt/lanprobe_app.h"

#include "app/control_ids.h"
#include "app/qt/app_icon.h"
#include "app/qt/lanprobe_dlg.h"
#include "platform/instance_lock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace lp {

bool StandardTextsInChinese() {
    // The first set, non-empty variable decides, in that order: "zh_CN.UTF-8" or "C.UTF-8" gives
    // Chinese, "en_US.UTF-8" gives English; with none set, Chinese.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        const std::string_view locale(v);
        return locale.starts_with("zh") || locale == "C" || locale == "POSIX" || locale.starts_with("C.");
    }
    return true;
}

std::unique_ptr<QTranslator> InstallChineseStandardTexts() {
    auto translator = std::make_unique<QTranslator>();
    // Loads qtbase_zh_CN.qm from Qt's translations path; if the load fails, null is returned and
    // nothing is installed.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator;
}

int CLanProbeApp::InitInstance(CoreOptions options, const UnattendedRun& run) {
    auto lock = InstanceLock::Acquire(kInstanceName);
    // The lock is held until InitInstance returns, for as long as the window runs.
    if (!lock) return -1;  // silently: the running instance stays as it is

    std::unique_ptr<QTranslator> standard_texts;
    // Kept in standard_texts until InitInstance returns, so the translation lasts the whole run.
    if (StandardTextsInChinese()) standard_texts = InstallChineseStandardTexts();

    QApplication::setWindowIcon(AppIcon());
    CLanProbeDlg dlg(std::move(options));
    if (run.exit_after_ms >= 0) {
        // Unattended runs: no person answers message boxes.
        dlg.run_box = [](QMessageBox& box) {
            // The zero-delay timer fires inside exec's own loop and ends the box with Ok; a Yes/No
            // box therefore returns Ok, which AskYesNo reads as No.
            QTimer::singleShot(0, &box, [&box] { box.done(QMessageBox::Ok); });
            return box.exec();
        };
        auto press = [&dlg](int id) {
            // Only an existing, enabled button is clicked, so a press on a held button does
            // nothing.
            if (auto* b = qobject_cast<QAbstractButton*>(dlg.control(id)); b && b->isEnabled()) b->click();
        };
        if (run.play_after_ms >= 0) QTimer::singleShot(run.play_after_ms, &dlg, [press] { press(kIdPlayAll); });
        QTimer::singleShot(run.exit_after_ms, &dlg, [&dlg, run, press] {
            if (!run.screenshot.empty()) dlg.grab().save(QString::fromStdString(run.screenshot));
            if (run.stopped_screenshot.empty()) {
                dlg.close();
                return;
            }
            press(kIdStopAll);
            // Photographed once every stream is closed and its pane cleared.
            auto* poll = new QTimer(&dlg);
            QObject::connect(poll, &QTimer::timeout, &dlg, [&dlg, run, poll] {
                VideoWall* wall = dlg.core().wall();
                // No wall counts as every stream closed.
                if (wall && wall->outstanding() > 0) return;
                poll->stop();
                QApplication::processEvents();  // the cleared panes' repaint
                dlg.grab().save(QString::fromStdString(run.stopped_screenshot));
                dlg.close();
            });
            poll->start(50);
        });
    }
    // The timers fire only once exec runs the event loop, after Initialise has built the buttons
    // that press looks up.
    dlg.Initialise();
    dlg.exec();
    return 0;
}

}  // namespace lp
