/*
 * Runs the fleet maintenance verbs reboot, sd-check, format-sd and alarm-voice from the command
 * line, through a LanProbeCore that talks to a CliOperatorPort. RunFleetCli takes out --limit and
 * --timing, checks the remaining arguments per verb and configures the core's FleetCommands. It
 * then acts either on one IP or, for --all and sd-check, on every registry row left after a search
 * and its search window. Afterwards it waits for the fleet, shuts the core down and turns the
 * FleetOutcome list into printed lines and an exit status.
 */
#include "app/cli/cli_fleet.h"

#include "app/cli/cli_port.h"
#include "app/cli/cli_rows.h"
#include "app/lanprobe_core.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace lp {

namespace {

enum Exit { kOk = 0, kUsage = 1, kUnreachable = 2, kNoAnswer = 3 };

void Usage(std::ostream& err) {
    err << "usage: lanprobe-cli [--home DIR] [--yes] [--json] reboot IP\n"
           "       lanprobe-cli [--home DIR] [--json] sd-check [--timing] [--limit N]\n"
           "       lanprobe-cli [--home DIR] [--yes] [--json] format-sd IP|--all [--limit N]\n"
           "       lanprobe-cli [--home DIR] [--json] alarm-voice on|off IP|--all [--timing] [--limit N]\n";
}

// An unreachable, unsent or untried camera returns kUnreachable at once, so it wins over any
// kNoAnswer. Otherwise a single kNoAnswer gives kNoAnswer, and an empty list gives kOk.
int ExitFor(const std::vector<FleetOutcome>& outcomes) {
    int status = kOk;
    for (FleetOutcome o : outcomes) {
        if (o == FleetOutcome::kUnreachable || o == FleetOutcome::kSendFailed || o == FleetOutcome::kNotTried)
            return kUnreachable;
        if (o == FleetOutcome::kNoAnswer) status = kNoAnswer;
    }
    return status;
}

void PrintOutcomes(const std::vector<DeviceRow>& rows, const std::vector<FleetOutcome>& outcomes, bool json,
                   std::ostream& out) {
    // Outcomes and rows are paired by index; entries beyond the shorter list are not printed.
    for (size_t i = 0; i < outcomes.size() && i < rows.size(); ++i) {
        const std::string& ip = rows[i].cells[kColIp];
        if (json) out << nlohmann::ordered_json{{"row", i}, {"ip", ip}, {"outcome", FleetOutcomeText(outcomes[i])}}.dump() << '\n';
        else out << ip << '\t' << FleetOutcomeText(outcomes[i]) << '\n';
    }
}

}  // namespace

bool IsFleetVerb(const std::string& verb) {
    return verb == "reboot" || verb == "sd-check" || verb == "format-sd" || verb == "alarm-voice";
}

int RunFleetCli(const std::string& verb, const std::vector<std::string>& args_in, const FleetCliOptions& g,
                std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    size_t limit = kFleetConcurrency;
    bool timing = false;
    for (size_t i = 0; i < args_in.size(); ++i) {
        if (args_in[i] == "--limit" && i + 1 < args_in.size()) {
            char* end = nullptr;
            const long n = std::strtol(args_in[++i].c_str(), &end, 10);
            // The whole argument must be a number in 1..1024, so "8x" and "0" are both refused.
            if (*end || n < 1 || n > 1024) {
                err << verb << ": --limit needs a count between 1 and 1024\n";
                return kUsage;
            }
            limit = static_cast<size_t>(n);
        } else if (args_in[i] == "--timing" && (verb == "sd-check" || verb == "alarm-voice")) {
            timing = true;
        } else {
            args.push_back(args_in[i]);
        }
    }
    int value = -1;
    if (verb == "alarm-voice") {
        if (args.empty() || (args[0] != "on" && args[0] != "off")) {
            Usage(err);
            return kUsage;
        }
        // on and off become 1 and 0, and the word is removed so that only the target remains.
        value = args[0] == "on" ? 1 : 0;
        args.erase(args.begin());
    }
    // sd-check always covers every camera and takes no further argument. Every other verb needs
    // exactly one argument, an IP or --all, and reboot refuses --all.
    const bool all = verb == "sd-check" || (args.size() == 1 && args[0] == "--all");
    if (verb == "reboot" && all) {
        Usage(err);
        return kUsage;
    }
    if ((verb == "sd-check" && !args.empty()) || (verb != "sd-check" && args.size() != 1)) {
        Usage(err);
        return kUsage;
    }

    // The notice handler sends the port's notices back into the core, so it can only be set once
    // the core exists.
    CliOperatorPort port(out, std::cin, g.json, g.yes);
    CoreOptions opts;
    opts.home = g.home;
    opts.start_workers = verb == "format-sd" && all;  // the format wait and its final message
    LanProbeCore core(port, opts);
    port.SetNoticeHandler([&core](int n, int p) { core.OnNotice(n, p); });
    FleetCommands& fleet = core.fleet();
    // The concurrency comes from --limit and defaults to kFleetConcurrency.
    fleet.Configure(kCommandPort, limit);

    if (!all) {
        const std::string& ip = args[0];
        if (verb == "reboot") fleet.Reboot(ip);
        else if (verb == "format-sd") fleet.FormatSd(ip);
        else fleet.SetAlarmVoice(ip, value);
        // Wait blocks until the action ends; the outcomes are copied before the core is shut down.
        fleet.Wait();
        const auto outcomes = fleet.last_outcomes();
        core.Shutdown();
        return outcomes.empty() ? kUsage : ExitFor(outcomes);  // empty: the question was declined
    }

    // The --all path needs the full start-up and a search. After kSearchWindowMs the registry rows
    // are the cameras acted on.
    core.InitBeforeLayout();
    for (const auto& w : core.startup_warnings()) err << "warning: " << w << "\n";
    core.InitAfterLayout();  // the first search
    SleepMs(LanProbeCore::kSearchWindowMs);
    const auto started = std::chrono::steady_clock::now();
    if (verb == "sd-check") fleet.CheckAllSdCards();
    else if (verb == "format-sd") fleet.FormatAllSd();
    else fleet.SetAllAlarmVoice(value);
    fleet.Wait();
    // took covers only the fleet action and its Wait, not the search window or the format-all wait
    // that follows.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    while (core.format_all_in_progress()) SleepMs(100);  // the wait bar's 15 s, then its message
    core.Shutdown();

    const auto rows = core.registry().Rows();
    const auto outcomes = fleet.last_outcomes();
    // sd-check prints the device rows themselves; the other verbs print one outcome per row.
    if (verb == "sd-check") PrintDeviceRows(out, rows, g.json, true);
    else PrintOutcomes(rows, outcomes, g.json, out);
    if (timing) {
        size_t answered = 0;
        for (FleetOutcome o : outcomes) answered += o == FleetOutcome::kAnswered;
        nlohmann::ordered_json t{{"timing", {{"rows", rows.size()}, {"answered", answered}, {"limit", limit},
                                             {verb == "sd-check" ? "sd_check_ms" : "alarm_voice_ms", took.count()}}}};
        out << t.dump() << '\n';
    }
    // For format-sd, no outcomes with cameras present means the question was declined. With no
    // cameras at all it falls through to ExitFor, which gives kOk.
    if (verb == "format-sd" && outcomes.empty() && !rows.empty()) return kUsage;  // declined
    return ExitFor(outcomes);
}

}  // namespace lp
