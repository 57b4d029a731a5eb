// `lanprobe-cli cmd`: runs one command of the catalogue against one camera.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

// args: IP NAME [VALUE...], or "--list". Returns the process exit status.
int RunCmdCli(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err);

}  // namespace lp
