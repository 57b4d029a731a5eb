// The core's only way to reach the person at the station. The window implements it with message
// boxes and controls; the command line with the terminal; tests with a scripted recorder.
// Every text is UTF-8 and shown exactly as given.
#pragma once

#include <string>

namespace lp {

class OperatorPort {
public:
    virtual ~OperatorPort() = default;

    // A modal message; returns when the person has read it.
    virtual void ShowMessage(const std::string& text, const std::string& caption = {}) = 0;
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;
    // The wait cursor over the window while a long operation runs on a worker (calls nest).
    virtual void SetBusy(bool busy) {}

    // The progress bar centred on the device list (one at a time).
    virtual void ShowProgress(int min, int max) = 0;
    virtual void SetProgress(int position) = 0;
    virtual void HideProgress() = 0;

    // Queues a notice to the UI thread; the port later hands it back to LanProbeCore::OnNotice on
    // that thread. Never blocks the caller.
    virtual void PostNotice(int notice, int param) = 0;
};

}  // namespace lp
