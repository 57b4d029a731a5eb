// `lanprobe-cli reboot | sd-check | format-sd | alarm-voice`: the fleet maintenance commands of the
// main window, for one camera or (--all) every camera a search finds.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

struct FleetCliOptions {
    std::string home;
    bool json = false;
    bool yes = false;
};

bool IsFleetVerb(const std::string& verb);
// Returns the process exit status: 0 done, 1 usage or declined, 2 a camera could not be reached,
// 3 a camera did not answer.
int RunFleetCli(const std::string& verb, const std::vector<std::string>& args, const FleetCliOptions& g,
                std::ostream& out, std::ostream& err);

}  // namespace lp
