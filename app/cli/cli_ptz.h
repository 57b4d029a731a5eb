// `lanprobe-cli presets` and `lanprobe-cli ptz`: the PTZ dialog's controls from the terminal, with
// the dialog's checks and frames. Input the dialog would ignore gets a one-line reason.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

int RunPresetsCli(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err);
int RunPtzCli(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err);

}  // namespace lp
