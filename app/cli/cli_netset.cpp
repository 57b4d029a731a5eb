/*
 * Runs two terminal commands on a full LanProbeCore driven through CliOperatorPort. netset changes
 * one camera's network block, and reassign-ip runs the automatic reassignment of every camera
 * found. Both build the core with CliCore, whose constructor already sends the first search, and
 * then sleep one search window before reading the registry's rows. netset checks every argument
 * before the core is built, selects the row at the camera's address, fetches the current block,
 * overlays the given fields and applies the result. reassign-ip waits for the reassignment to
 * finish, searches once more and checks each new address against the rows.
 */
#include "app/cli/cli_netset.h"

#include "app/cli/cli_port.h"
#include "app/cli/cli_rows.h"
#include "app/lanprobe_core.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <map>

namespace lp {

namespace {

using nlohmann::ordered_json;

// Both commands sleep this long after a search so that the replies have arrived before the rows
// are read.
constexpr int kSearchWindowMs = LanProbeCore::kSearchWindowMs;

// The core as the window starts it, on the terminal.
struct CliCore {
    // port is built first because it is declared before core. The notice handler is set only after
    // core exists, since the lambda forwards through this->core. Startup warnings are printed
    // between the two init steps.
    CliCore(const CliGlobals& g, std::ostream& out, std::ostream& err, bool workers) : port(out, std::cin, g.json, g.yes) {
        CoreOptions opts;
        opts.home = g.home;
        opts.start_workers = workers;
        core = std::make_unique<LanProbeCore>(port, opts);
        port.SetNoticeHandler([this](int n, int p) { core->OnNotice(n, p); });
        core->InitBeforeLayout();
        for (const auto& w : core->startup_warnings()) err << "warning: " << w << "\n";
        core->InitAfterLayout();  // sends the first search
    }
    // Shuts the core down before the members go; core is then destroyed before port, the reverse
    // of declaration order.
    ~CliCore() { core->Shutdown(); }
    CliOperatorPort port;
    std::unique_ptr<LanProbeCore> core;
};

// Selects the row of ip once the search window has ended. Not at the first reply: another camera
// at the same address may answer later, and the network settings must see every row at the address
// before deciding (a block sent to a shared address would move every camera there).
bool SelectCamera(LanProbeCore& core, const std::string& ip) {
    // The search was sent by CliCore's constructor, so this wait covers the whole window from that
    // send.
    SleepMs(kSearchWindowMs);
    const auto rows = core.registry().Rows();
    // Index i into Rows is the index SelectRow takes. The first row whose IP cell equals ip is
    // chosen, and false means no row has that address.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].cells[kColIp] == ip) {
            core.SelectRow(static_cast<int>(i));
            return true;
        }
    return false;
}

// Reports the block that Apply built, with the four addresses in dotted form and the ports and
// dhcp flag as numbers.
ordered_json BlockJson(const NetParams& p) {
    return ordered_json{{"ip", DottedOctets(p.ip)},           {"mask", DottedOctets(p.mask)},
                        {"gateway", DottedOctets(p.gateway)}, {"dns", DottedOctets(p.dns)},
                        {"http_port", p.http_port},           {"dhcp", p.dhcp},
                        {"command_port", p.command_port}};
}

}  // namespace

int RunNetsetCli(const CliGlobals& g, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const char* usage = "usage: lanprobe-cli [--home DIR] [--json] netset IP --ip A [--mask M] [--gateway G] [--dns D] "
                        "[--user U] [--password P]\n";
    std::string camera;
    std::map<std::string, std::string> opt;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= args.size()) {
                err << "netset: " << a << " needs a value\n" << usage;
                return 2;
            }
            opt[a] = args[++i];
        } else if (camera.empty()) {
            camera = a;
        } else {
            err << "netset: unexpected argument " << a << "\n" << usage;
            return 2;
        }
    }
    // The camera address is only checked for dotted form; the parsed octets are not used.
    std::array<uint8_t, 4> dummy{};
    if (camera.empty() || !ParseOctets(camera, dummy) || !opt.count("--ip")) {
        err << usage;
        return 2;
    }
    std::map<std::string, std::array<uint8_t, 4>> addresses;
    // Option names are checked here, after parsing, so every argument error exits with 2 before
    // the core is built and any search is sent.
    for (const auto& [key, value] : opt) {
        if (key == "--user" || key == "--password") continue;
        if (key != "--ip" && key != "--mask" && key != "--gateway" && key != "--dns") {
            err << "netset: unknown option " << key << "\n" << usage;
            return 2;
        }
        // operator[] creates the entry that ParseOctets fills. --ip is always present because the
        // check above required it.
        if (!ParseOctets(value, addresses[key])) {
            err << "netset: " << key << " needs a dotted IPv4 address, not " << value << "\n";
            return 2;
        }
    }

    // Built without workers, unlike reassign-ip.
    CliCore c(g, out, err, false);
    LanProbeCore& core = *c.core;
    if (!SelectCamera(core, camera)) {
        err << "netset: no camera answered the search at " << camera << "\n";
        return 3;
    }
    // An empty target or a failed Fetch exits with 3, the same status as no camera answering.
    std::optional<NetSetTarget> target = core.net().SelectedTarget();
    if (!target) return 3;
    std::optional<NetParams> current = core.net().net_settings().Fetch(*target);
    if (!current) {
        c.port.ShowMessage(core.net().Message(NetSetOutcome::kNotRead), {});
        return 3;
    }
    // The fields not given stay as the camera reported them, as in the window.
    NetSetForm form = FormOf(*current);
    form.ip = addresses["--ip"];
    if (addresses.count("--mask")) form.mask = addresses["--mask"];
    if (addresses.count("--gateway")) form.gateway = addresses["--gateway"];
    if (addresses.count("--dns")) form.dns = addresses["--dns"];
    if (opt.count("--user")) form.user = opt["--user"];
    if (opt.count("--password")) form.password = opt["--password"];

    // Apply receives both the fetched block and the edited form. Any outcome other than kSent is a
    // refusal, shown through the port and returned as 1.
    const NetSetResult r = core.net().net_settings().Apply(*target, current, form);
    if (r.outcome != NetSetOutcome::kSent) {
        c.port.ShowMessage(core.net().Message(r.outcome), {});
        return 1;
    }
    // Called with the old address whenever Apply reported kSent, even when send_ok is false.
    core.net().Applied(target->ip);
    if (g.json) {
        ordered_json j{{"netset", {{"old_ip", target->ip}, {"sent", r.send_ok}, {"block", BlockJson(r.block)}}}};
        out << j.dump() << '\n';
    } else {
        out << target->ip << " -> " << DottedOctets(r.block.ip) << (r.send_ok ? " sent" : " send failed") << '\n';
    }
    // A block that was built but failed to send still exits with 1.
    return r.send_ok ? 0 : 1;
}

int RunReassignIpCli(const CliGlobals& g, const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (!args.empty()) {
        err << "usage: lanprobe-cli [--home DIR] [--yes] [--json] reassign-ip\n";
        return 2;
    }
    // Built with workers, unlike netset.
    CliCore c(g, out, err, true);
    LanProbeCore& core = *c.core;
    // Read from the settings the core loaded, after the first search has already gone out.
    if (!core.settings().auto_ip) {
        err << "reassign-ip: switched off on this station (\"autoip\" is 0 in config.ini)\n";
        return 2;
    }
    SleepMs(kSearchWindowMs);
    // Exits with 1 instead of starting a reassignment with no camera to move.
    if (core.registry().SearchList().empty()) {
        err << "reassign-ip: no camera answered the search\n";
        return 1;
    }
    // A refusal of the question exits with 1 without waiting.
    if (!core.net().OnReassignIpButton()) return 1;  // declined
    // Quiet periods (3 s each), the 2-second hold, the 3 s before the final search.
    std::optional<std::vector<Reassignment>> done = core.net().WaitReassigned(std::chrono::seconds(120));
    // No result within the 120 s bound exits with 1.
    if (!done) {
        err << "reassign-ip: the reassignment did not finish\n";
        return 1;
    }
    // A further search window lets the cameras answer at their new addresses before the core stops
    // and the rows are read.
    SleepMs(kSearchWindowMs);
    c.core->Shutdown();

    const auto rows = core.registry().Rows();
    PrintDeviceRows(out, rows, g.json);
    bool all_found = true;
    // A camera counts as found when any row's IP cell equals its new address. An empty list of
    // reassignments leaves all_found true and exits with 0.
    for (const Reassignment& a : *done) {
        bool found = false;
        for (const auto& row : rows) found = found || row.cells[kColIp] == a.new_ip;
        all_found = all_found && found;
        if (g.json) {
            ordered_json j{{"reassigned",
                            {{"old_ip", a.old_ip}, {"token", a.token}, {"new_ip", a.new_ip}, {"found", found}}}};
            out << j.dump() << '\n';
        } else {
            out << a.old_ip << " (token " << a.token << ") -> " << a.new_ip << (found ? " found" : " not found") << '\n';
        }
    }
    return all_found ? 0 : 1;
}

}  // namespace lp
