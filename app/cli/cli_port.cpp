/*
 * Prints operator messages and asks yes/no questions for the command-line front end, with one JSON
 * object per line in JSON mode. A mutex serializes printing and prompting so that concurrent
 * callers do not interleave lines. Notices go straight to whatever handler was set, and are
 * dropped when none is set.
 */
#include "app/cli/cli_port.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace lp {

CliOperatorPort::CliOperatorPort(std::ostream& out, std::istream& in, bool json, bool assume_yes)
    : out_(out), in_(in), json_(json), assume_yes_(assume_yes) {}

void CliOperatorPort::ShowMessage(const std::string& text, const std::string& caption) {
    std::lock_guard lock(mu_);
    if (json_) {
        nlohmann::json j{{"message", text}};
        if (!caption.empty()) j["caption"] = caption;
        out_ << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    } else {
        out_ << (caption.empty() ? "" : caption + ": ") << text << '\n';
    }
    out_.flush();
}

bool CliOperatorPort::AskYesNo(const std::string& caption, const std::string& text) {
    if (assume_yes_) return true;
    std::lock_guard lock(mu_);
    // The prompt goes to standard error, not to out_, so standard output stays machine-readable.
    // End of input counts as no, and only an answer starting with y or Y counts as yes.
    std::cerr << caption << ": " << text << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(in_, answer)) return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void CliOperatorPort::PostNotice(int notice, int param) {
    if (notice_handler_) notice_handler_(notice, param);
}

}  // namespace lp
