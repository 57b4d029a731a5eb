// The application object: single-instance guard, then the main window, run until it closes.
#pragma once

#include "app/lanprobe_core.h"

namespace lp {

class CLanProbeApp {
public:
    static constexpr const char* kInstanceName = "SAFE_KORVESTILA";
    // Returns the process exit status: -1 when another instance runs, 0 after a normal close.
    int InitInstance(CoreOptions options, const std::string& screenshot = {}, int exit_after_ms = -1);
};

}  // namespace lp
