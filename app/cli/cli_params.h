// `lanprobe-cli params` and `lanprobe-cli apply-all`: the parameter dialog's load and its
// apply-to-all buttons on the terminal.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

// args: IP[:PORT]. Prints everything the dialog loads, in its order, as one object.
int RunParamsCli(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err);

// args: GROUP --from IP[:PORT] [--wait SECONDS] [--port N]. Reads the group from the camera as the
// dialog shows it, searches, then applies it to every row with the group's skip rule.
int RunApplyAllCli(const std::vector<std::string>& args, const std::string& home, bool json, bool yes,
                   std::ostream& out, std::ostream& err);

}  // namespace lp
