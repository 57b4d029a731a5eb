/*
 * Implements reassign-mac. It builds a core with a CliOperatorPort and starts it without workers.
 * It sends the first search, sleeps for the --wait time and then runs the core's MAC reassignment
 * once. Each returned row is printed with its IP, new MAC and outcome, and the exit status comes
 * from the run's status and failed flag.
 */
#include "app/cli/cli_mac.h"

#include "app/cli/cli_port.h"
#include "app/lanprobe_core.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>

namespace lp {

namespace {

// kNotServed, and any value outside the enum, print as "not_served".
const char* OutcomeText(MacOutcome o) {
    switch (o) {
    case MacOutcome::kAssigned: return "assigned";
    case MacOutcome::kUnreachable: return "unreachable";
    case MacOutcome::kSendFailed: return "send_failed";
    case MacOutcome::kNotServed: break;
    }
    return "not_served";
}

}  // namespace

int RunReassignMacCli(const std::vector<std::string>& args, const std::string& home, bool json, bool yes,
                      std::ostream& out, std::ostream& err) {
    double wait_s = 5;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--wait" && i + 1 < args.size()) {
            char* end = nullptr;
            // strtod accepts fractions, so --wait 0.5 sleeps 500 ms; trailing text or a value
            // outside 0..3600 is refused.
            wait_s = std::strtod(args[++i].c_str(), &end);
            if (*end || wait_s < 0 || wait_s > 3600) {
                err << "reassign-mac: --wait needs a number of seconds between 0 and 3600\n";
                return 2;
            }
        } else {
            err << "reassign-mac: unknown argument " << args[i] << "\nusage: reassign-mac [--wait SECONDS]\n";
            return 2;
        }
    }

    CliOperatorPort port(out, std::cin, json, yes);
    CoreOptions opts;
    opts.home = home;
    opts.start_workers = false;
    LanProbeCore core(port, opts);
    port.SetNoticeHandler([&core](int n, int p) { core.OnNotice(n, p); });
    core.InitBeforeLayout();
    for (const auto& w : core.startup_warnings()) err << "warning: " << w << "\n";
    core.InitAfterLayout();  // sends the first search
    SleepMs(static_cast<int>(wait_s * 1000));

    const MacReassignResult r = core.mac_reassign().Run();
    // The core is shut down before printing; r already holds the whole result.
    core.Shutdown();
    const MacAssignResult& a = r.assign;
    for (size_t i = 0; i < a.outcome.size() && i < r.rows.size(); ++i) {
        const std::string& ip = r.rows[i].cells[kColIp];
        const std::string& old_mac = r.rows[i].cells[kColMac];
        if (json) {
            nlohmann::ordered_json j{{"row", i}, {"ip", ip}, {"old_mac", old_mac}, {"new_mac", a.new_mac[i]},
                                     {"outcome", OutcomeText(a.outcome[i])}};
            out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        } else {
            // An empty new MAC prints as "-" in the text form.
            out << ip << '\t' << (a.new_mac[i].empty() ? "-" : a.new_mac[i]) << '\t' << OutcomeText(a.outcome[i])
                << '\n';
        }
    }
    if (r.status == MacReassignStatus::kEmpty) err << "reassign-mac: no camera found\n";
    // Exit 0 only when the run reached kRan and no failure was flagged; kEmpty or any other status
    // gives 1.
    return r.status == MacReassignStatus::kRan && !a.failed ? 0 : 1;
}

}  // namespace lp
