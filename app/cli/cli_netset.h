// `lanprobe-cli netset` and `lanprobe-cli reassign-ip`: a camera's network settings, and the
// automatic IP reassignment of every camera found, through the same core as the window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

struct CliGlobals {
    std::string home;
    bool yes = false;
    bool json = false;
};

// args: IP --ip A [--mask M] [--gateway G] [--dns D] [--user U] [--password P].
// 0 when the new block was sent; 1 when a check refused it; 2 usage; 3 the camera did not answer.
int RunNetsetCli(const CliGlobals& g, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// No args. 0 when every reassigned camera was found at its new address by the final search.
int RunReassignIpCli(const CliGlobals& g, const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lp
