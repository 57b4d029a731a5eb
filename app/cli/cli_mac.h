// `lanprobe-cli reassign-mac`: searches, then gives every camera found a new MAC address from the
// server database, as "重新分配MAC地址" does, and prints each camera's IP and the MAC it was given.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

// args: [--wait SECONDS]. Exit status 0 when the command ran without a failure message, 1 when it
// refused or failed, 2 on a usage error.
int RunReassignMacCli(const std::vector<std::string>& args, const std::string& home, bool json, bool yes,
                      std::ostream& out, std::ostream& err);

}  // namespace lp
