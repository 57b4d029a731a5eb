/*
 * Brings the parameter dialog's load and its apply-to-all to the terminal. Load splits IP[:PORT],
 * opens the command socket and runs LoadParams over it, returning an exit status. params prints
 * every reply it recognises as JSON fields under one key per command. apply-all first loads the
 * group from the source camera and refuses unless all of it was read. It then searches through a
 * LanProbeCore for --wait seconds and applies the group to every row address found.
 */
#include "app/cli/cli_params.h"

#include "app/cli/cli_port.h"
#include "app/cli/cli_target.h"
#include "app/lanprobe_core.h"
#include "command/command_catalogue.h"
#include "command/json/layout_json.h"
#include "config_ui/apply_all.h"
#include "config_ui/param_session.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace lp {

namespace {

using nlohmann::ordered_json;

// Exit statuses of both commands. kOk is 0, so a caller can test Load's result directly with if.
enum Exit { kOk = 0, kUsage = 1, kUnreachable = 2, kNoAnswer = 3, kPartial = 4 };

// Connects and loads as the dialog does. 0 on success, else an exit status (message written).
int Load(const std::string& target, ParamValues& v, std::vector<LoadedReply>* replies, std::string& host,
         std::ostream& err, const char* verb) {
    // Used when the target gives no port.
    uint16_t port = kCommandPort;
    if (!SplitTarget(target, host, port)) {
        err << verb << ": bad target " << target << "\n";
        return kUsage;
    }
    Socket s = ConnectCommandSocket(host, port);
    if (!s) {
        err << verb << ": cannot connect to " << host << ":" << port << "\n";
        return kUnreachable;
    }
    // A camera that does not give its version is loaded with the newer-camera plan, as the dialog does.
    LoadParams([&](std::string_view c, uint16_t i) { return QueryGet(s, c, i); }, v, nullptr, replies);
    // A camera that connects but answers no query is treated as not answering, status 3.
    if (v.answered.empty()) {
        err << verb << ": " << host << " answered none of the parameter queries\n";
        return kNoAnswer;
    }
    return kOk;
}

// Every outcome other than kSent and kUnreachable prints as skipped.
const char* OutcomeText(ApplyOutcome o) {
    switch (o) {
        case ApplyOutcome::kSent: return "sent";
        case ApplyOutcome::kUnreachable: return "unreachable";
        default: return "skipped";
    }
}

}  // namespace

int RunParamsCli(const std::vector<std::string>& args, bool as_json, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: lanprobe-cli [--json] params IP[:PORT]\n";
        return kUsage;
    }
    ParamValues v;
    std::vector<LoadedReply> replies;
    std::string host;
    // Load fills host, and it becomes the first key of the output.
    if (int rc = Load(args[0], v, &replies, host, err, "params")) return rc;
    ordered_json all;
    all["ip"] = host;
    constexpr auto kReplace = nlohmann::json::error_handler_t::replace;  // never throws on odd bytes
    // Replies whose command is not in the catalogue are left out. Indexed commands get one key per
    // index, the command then / and the index, and a later reply with the same key replaces an
    // earlier one.
    for (const LoadedReply& r : replies) {
        const CommandInfo* c = FindCommand(r.command);
        if (!c) continue;
        std::string key = r.command;
        if (c->indexed) key.append("/").append(std::to_string(r.index));
        // A payload that LayoutToJson cannot lay out is stored as null.
        auto fields = LayoutToJson(c->reply, r.payload);
        // The fields are dumped with invalid UTF-8 bytes replaced and then parsed back, so the
        // stored value holds only valid text.
        all[key] = fields ? ordered_json::parse(fields->dump(-1, ' ', false, kReplace)) : ordered_json(nullptr);
    }
    if (as_json) {
        out << all.dump(-1, ' ', false, kReplace) << "\n";
    } else {
        for (auto it = all.begin(); it != all.end(); ++it)
            out << it.key() << ": " << (it->is_string() ? it->get<std::string>() : it->dump(-1, ' ', false, kReplace)) << "\n";
    }
    return kOk;
}

int RunApplyAllCli(const std::vector<std::string>& args, const std::string& home, bool as_json, bool yes,
                   std::ostream& out, std::ostream& err) {
    const char* usage = "usage: lanprobe-cli [--home DIR] [--yes] [--json] apply-all GROUP --from IP [--wait SECONDS]\n"
                        "  GROUP: colour night motion ircut mainres subres codec audiocodec audioswitch osdpos title\n"
                        "         whitebalance mtu ntp quality keyframe autoreboot\n";
    if (args.empty()) {
        err << usage;
        return kUsage;
    }
    auto group = GroupByName(args[0]);
    std::string from;
    double wait_s = 5;
    uint16_t port = kCommandPort;
    // An unknown option, an option missing its value, or a value out of range resets group, so the
    // usage is printed and nothing is sent. --wait must be a whole number string within 0 ...
    // 3600; for example, 2.5 waits 2500 ms.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--from" && i + 1 < args.size()) {
            from = args[++i];
        } else if (args[i] == "--wait" && i + 1 < args.size()) {
            char* end = nullptr;
            wait_s = std::strtod(args[++i].c_str(), &end);
            if (*end || wait_s < 0 || wait_s > 3600) group.reset();
        } else if (args[i] == "--port" && i + 1 < args.size()) {
            long p = std::strtol(args[++i].c_str(), nullptr, 10);
            if (p <= 0 || p > 65535) group.reset();
            port = static_cast<uint16_t>(p);
        } else {
            group.reset();
        }
    }
    if (!group || from.empty()) {
        err << usage;
        return kUsage;
    }

    ParamValues v;
    std::string edited;
    // edited receives the source camera's host and is passed to ApplyGroupToAll together with the
    // row addresses.
    if (int rc = Load(from, v, nullptr, edited, err, "apply-all")) return rc;
    // Only values read from the camera go to the line.
    if (!GroupLoaded(*group, v)) {
        err << "apply-all: " << edited << " did not give all of its " << GroupInfo(*group).word
            << "; nothing is sent\n";
        return kNoAnswer;
    }

    // The core is built only after the source values are known, so a failed load sends no search.
    CliOperatorPort port_(out, std::cin, as_json, yes);
    CoreOptions opts;
    opts.home = home;
    opts.start_workers = false;
    LanProbeCore core(port_, opts);
    port_.SetNoticeHandler([&core](int n, int p) { core.OnNotice(n, p); });
    core.InitBeforeLayout();
    core.InitAfterLayout();  // the first search
    // The search runs for the --wait time. The core is shut down before the rows are read, and the
    // row addresses at that moment, in row order, are the targets.
    SleepMs(static_cast<int>(wait_s * 1000));
    core.Shutdown();
    std::vector<std::string> ips;
    for (const auto& row : core.registry().Rows()) ips.push_back(row.cells[kColIp]);

    ApplyAllOptions opt;
    opt.port = port;
    // Questions and messages from ApplyGroupToAll go through port_, the port built with as_json
    // and yes.
    ApplyAllPrompts prompts{[&](const std::string& q) { return port_.AskYesNo("参数设置", q); },
                            [&](const std::string& m) { port_.ShowMessage(m, ""); }};
    auto r = ApplyGroupToAll(*group, v, v.motion_areas, ips, edited, prompts, opt);
    // No result from ApplyGroupToAll exits with the usage status, 1.
    if (!r) return kUsage;
    // r->rows is read at the same index as ips, one outcome per searched row.
    for (size_t i = 0; i < ips.size(); ++i) {
        if (as_json)
            out << ordered_json{{"row", i}, {"ip", ips[i]}, {"outcome", OutcomeText(r->rows[i])}}.dump() << "\n";
        else
            out << ips[i] << '\t' << OutcomeText(r->rows[i]) << "\n";
    }
    // Returns kPartial when any row was not reached.
    return r->all_reached() ? kOk : kPartial;
}

}  // namespace lp
