// The operator port of lanprobe-cli: messages are printed (one JSON object per line with --json),
// questions are answered yes under --yes and asked on the terminal otherwise.
#pragma once

#include "app/operator_port.h"

#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>

namespace lp {

class CliOperatorPort : public OperatorPort {
public:
    CliOperatorPort(std::ostream& out, std::istream& in, bool json, bool assume_yes);
    // Where queued notices go; the CLI has no UI thread, so they are delivered at once.
    void SetNoticeHandler(std::function<void(int, int)> handler) { notice_handler_ = std::move(handler); }

    void ShowMessage(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& caption, const std::string& text) override;
    void EnableControl(int, bool) override {}
    void ShowProgress(int, int) override {}
    void SetProgress(int) override {}
    void HideProgress() override {}
    void PostNotice(int notice, int param) override;

private:
    std::ostream& out_;
    std::istream& in_;
    bool json_;
    bool assume_yes_;
    std::mutex mu_;
    std::function<void(int, int)> notice_handler_;
};

}  // namespace lp
