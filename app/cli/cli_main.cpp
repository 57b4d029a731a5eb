// lanprobe-cli: the headless front end over the same core as the window, for station automation
// and tests.
//   lanprobe-cli [--home DIR] [--yes] [--json] search [--wait SECONDS] [--searches N] [--timing]
//   lanprobe-cli [--json] cmd IP NAME [VALUE...]
//   lanprobe-cli [--home DIR] [--yes] [--json] reassign-mac [--wait SECONDS]
//   lanprobe-cli decode FILE --codec h264|h265 --size WxH [--out FILE.yuyv]
#include "app/cli/cli_port.h"
#include "app/lanprobe_core.h"
#include "app/list_export.h"
#include "app/cli/cli_cmd.h"
#include "app/cli/cli_decode.h"
#include "app/cli/cli_fleet.h"
#include "app/cli/cli_help.h"
#include "app/cli/cli_log.h"
#include "app/cli/cli_params.h"
#include "app/cli/cli_mac.h"
#include "app/cli/cli_netset.h"
#include "app/cli/cli_play.h"
#include "app/cli/cli_upgrade.h"
#include "app/cli/cli_rows.h"
#include "app/cli/cli_ptz.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Flags shared by several verbs; they may come before or after the command name.
struct GlobalOptions {
    std::string home;
    bool yes = false;
    bool json = false;
};

// Printed for --help, when no command is given, and on an unknown command or search argument.
const char* kUsage =
    "usage: lanprobe-cli [--home DIR] [--yes] [--json] COMMAND ...\n"
    "       lanprobe-cli --help | --version\n"
    "  search [--wait SECONDS] [--searches N] [--timing] [--csv]\n"
    "                                       find the cameras and print the device list (--csv: as CSV)\n"
    "  log [--camera IP|MAC] [--operation OP] [--since YYYY-MM-DD]\n"
    "                                       what this station did to the cameras (station_log.csv)\n"
    "  cmd IP NAME [VALUE...] | cmd --list  run one camera command\n"
    "  decode FILE --codec h264|h265 --size WxH [--out FILE.yuyv]\n"
    "  play IP [--stream 0|1] [--seconds N] [--snapshot FILE.png] [--listen]\n"
    "  reassign-mac [--wait SECONDS]      search, then give every camera a new MAC from the server\n"
    "  wall --grid K [--seconds N] [--snapshot FILE.png] [--size WxH] [--packed] [--thread-per-pane] IP...\n"
    "  netset IP --ip A [--mask M] [--gateway G] [--dns D] [--user U] [--password P]\n"
    "  reassign-ip                          give every camera found its own address in 192.168.1.x\n"
    "  presets IP                           the camera's PTZ presets\n"
    "  ptz IP add|delete|goto N | cruise on|off | cruise-time N | function N\n"
    "  ptz IP move up|down|left|right|zoom-in|zoom-out|focus-near|focus-far [--ms T]\n"
    "  params IP                            everything the parameter dialog loads\n"
    "  apply-all GROUP --from IP [--wait S] copy one parameter group to every camera found\n"
    "  versions [--wait SECONDS]            search, then check every camera's version\n"
    "  upgrade IP FILE                      upload a firmware file to one camera\n"
    "  upgrade-all [--verify] [--wait S] [--verify-wait S]  upgrade every older camera\n"
    "  reboot IP | sd-check [--timing] | format-sd IP|--all | alarm-voice on|off IP|--all  [--limit N]\n";

// Handles the search verb: it parses the options, starts the core and lets the first search run
// for wait_s seconds. It calls Search() until searches have been sent in all, then shuts down and
// prints the registry rows. For example, --wait 2 --searches 3 sends three searches and waits 6 s
// in total.
int RunSearch(const GlobalOptions& g, const std::vector<std::string>& args) {
    double wait_s = 5;
    bool timing = false, csv = false;
    long searches = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--wait" && i + 1 < args.size()) {
            char* end = nullptr;
            wait_s = std::strtod(args[++i].c_str(), &end);
            // The 0..3600 range keeps wait_s * 1000 within an int for SleepMs.
            if (*end || wait_s < 0 || wait_s > 3600) {
                std::cerr << "search: --wait needs a number of seconds between 0 and 3600\n";
                return 2;
            }
        } else if (args[i] == "--searches" && i + 1 < args.size()) {
            char* end = nullptr;
            searches = std::strtol(args[++i].c_str(), &end, 10);
            if (*end || searches < 1 || searches > 100) {
                std::cerr << "search: --searches needs a count between 1 and 100\n";
                return 2;
            }
        } else if (args[i] == "--timing") {
            timing = true;
        } else if (args[i] == "--csv") {
            csv = true;
        } else {
            std::cerr << "search: unknown argument " << args[i] << "\n" << kUsage;
            return 2;
        }
    }

    lp::CliOperatorPort port(std::cout, std::cin, g.json, g.yes);
    lp::CoreOptions opts;
    opts.home = g.home;
    opts.start_workers = false;
    // The core is built without workers.
    lp::LanProbeCore core(port, opts);
    // Notices from the port are forwarded to the core.
    port.SetNoticeHandler([&core](int n, int p) { core.OnNotice(n, p); });
    core.InitBeforeLayout();
    for (const auto& w : core.startup_warnings()) std::cerr << "warning: " << w << "\n";
    core.InitAfterLayout();  // sends the first search
    lp::SleepMs(static_cast<int>(wait_s * 1000));
    for (long n = 1; n < searches; ++n) {
        core.Search();
        lp::SleepMs(static_cast<int>(wait_s * 1000));
    }
    core.Shutdown();

    // The device rows are read from the registry after the core has been shut down.
    const auto rows = core.registry().Rows();
    if (csv) std::cout << lp::DeviceListCsv(lp::ListColumnCaptions(core.text()), rows, false);
    else lp::PrintDeviceRows(std::cout, rows, g.json);
    if (timing) {
        // Times are relative to the registry's cleared_ms. last_row_ms is when the latest row
        // appeared, and last_mac_ms is when the latest row with a MAC appeared. Cleared at 1000
        // ms, with rows at 1300 and 1800 ms and the second one without a MAC, gives 800 and 300.
        const uint64_t start = core.registry().cleared_ms();
        uint64_t last_row = 0, last_mac = 0;
        for (const auto& r : rows) {
            last_row = std::max(last_row, r.added_ms - start);
            if (!r.cells[lp::kColMac].empty()) last_mac = std::max(last_mac, r.added_ms - start);
        }
        nlohmann::ordered_json t{{"timing", {{"rows", rows.size()}, {"last_row_ms", last_row}, {"last_mac_ms", last_mac}}}};
        std::cout << t.dump() << '\n';
    }
    return 0;
}

}  // namespace

// Global flags are read until the first other argument, which is the command; from then on every
// argument, flags included, goes into rest. --help and --version end the program at once with
// status 0.
int main(int argc, char** argv) {
    GlobalOptions g;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (!rest.empty()) rest.push_back(a);
        else if (a == "--json") g.json = true;
        else if (a == "--yes") g.yes = true;
        else if (a == "--home" && i + 1 < argc) g.home = argv[++i];
        else if (a == "--help" || a == "-h") { std::cout << kUsage; lp::PrintHelpDetails(std::cout); return 0; }
        else if (a == "--version") { lp::PrintVersion(std::cout); return 0; }
        else rest.push_back(a);
    }
    // No command gives status 2, like every usage error at this level.
    if (rest.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = rest[0];
    const std::vector<std::string> args(rest.begin() + 1, rest.end());
    // Global flags may also follow the command name.
    std::vector<std::string> own;
    // --json and --yes after the command are pulled out, but --home is not, so it stays among the
    // verb's own arguments.
    for (const auto& a : args) {
        if (a == "--json") g.json = true;
        else if (a == "--yes") g.yes = true;
        else own.push_back(a);
    }
    if (command == "search") return RunSearch(g, own);
    if (command == "log") return lp::RunLogCli(own, g.home, g.json, std::cout, std::cerr);
    if (command == "cmd") return lp::RunCmdCli(own, g.json, std::cout, std::cerr);
    if (command == "decode") return lp::RunDecodeCli(own, std::cout, std::cerr);
    if (command == "play") return lp::RunPlayCli(own, std::cout, std::cerr);
    if (command == "reassign-mac") return lp::RunReassignMacCli(own, g.home, g.json, g.yes, std::cout, std::cerr);
    if (command == "wall") return lp::RunWallCli(own, std::cout, std::cerr);
    // The fleet verbs share one runner, which receives the verb name.
    if (lp::IsFleetVerb(command)) return lp::RunFleetCli(command, own, {g.home, g.json, g.yes}, std::cout, std::cerr);
    if (command == "versions") return lp::RunVersionsCli({g.home, g.yes, g.json}, own, std::cout, std::cerr);
    if (command == "upgrade") {  // the one changing verb without a core: it records on its own
        // record is a CoreRecord built from the loaded settings that writes its messages to
        // stderr; it stays alive until RunUpgradeCli returns.
        lp::CoreRecord record(lp::LoadSettings(g.home), [](const std::string& text) { std::cerr << text << "\n"; });
        return lp::RunUpgradeCli({g.home, g.yes, g.json}, own, std::cout, std::cerr);
    }
    if (command == "upgrade-all") return lp::RunUpgradeAllCli({g.home, g.yes, g.json}, own, std::cout, std::cerr);
    if (command == "netset") return lp::RunNetsetCli({g.home, g.yes, g.json}, own, std::cout, std::cerr);
    if (command == "reassign-ip") return lp::RunReassignIpCli({g.home, g.yes, g.json}, own, std::cout, std::cerr);
    if (command == "params") return lp::RunParamsCli(own, g.json, std::cout, std::cerr);
    if (command == "apply-all") return lp::RunApplyAllCli(own, g.home, g.json, g.yes, std::cout, std::cerr);
    if (command == "presets") return lp::RunPresetsCli(own, g.json, std::cout, std::cerr);
    if (command == "ptz") return lp::RunPtzCli(own, g.json, std::cout, std::cerr);
    // Any other command name ends with status 2.
    std::cerr << "unknown command " << command << "\n" << kUsage;
    return 2;
}
