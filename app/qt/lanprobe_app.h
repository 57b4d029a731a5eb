// The application object: single-instance guard, then the main window, run until it closes.
#pragma once

#include "app/lanprobe_core.h"

#include <QTranslator>

#include <memory>

namespace lp {

// An unattended run (smoke tests, the demo without a display): message boxes answer themselves,
// the wall may be started, and the window is photographed and closed.
struct UnattendedRun {
    std::string screenshot;          // taken at exit_after_ms
    int exit_after_ms = -1;          // < 0: a normal run with a person at the station
    int play_after_ms = -1;          // >= 0: "全部播放" is pressed then
    std::string stopped_screenshot;  // set: after the screenshot "全部停止" is pressed and, once
                                     // every stream is closed, the window is photographed again
};

// Whether Qt's own texts (the buttons of message boxes, the file dialog) are to be Chinese, as the
// station's own texts are: when the locale is Chinese or names no language (C, POSIX, unset); a
// locale that names another language keeps Qt's texts in English.
bool StandardTextsInChinese();
// Qt's Chinese translation (qtbase_zh_CN.qm from Qt's translations folder), installed in the
// application; removed again when the returned object goes. Null when the file is not there.
std::unique_ptr<QTranslator> InstallChineseStandardTexts();

class CLanProbeApp {
public:
    static constexpr const char* kInstanceName = "SAFE_KORVESTILA";
    // Returns the process exit status: -1 when another instance runs, 0 after a normal close.
    int InitInstance(CoreOptions options, const UnattendedRun& run = {});
};

}  // namespace lp
