/*
 * Runs the firmware operations without a window. versions and upgrade-all build a Session, a core
 * without worker threads, then wait for search replies, run the version check and print the
 * registry's rows. upgrade talks to one camera directly through a FirmwareUpgrader. In a Session,
 * InitAfterLayout comes before the search and Shutdown before printing. Results go to out as
 * tab-separated lines or one JSON object per line, while progress and warnings go to stderr.
 */
#include "app/cli/cli_upgrade.h"

#include "app/cli/cli_port.h"
#include "app/lanprobe_core.h"
#include "command/command_socket.h"
#include "platform/clock.h"
#include "upgrade/firmware_upgrader.h"
#include "upgrade/upgrade_record.h"
#include "upgrade/version_check.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>

namespace lp {

namespace {

using ojson = nlohmann::ordered_json;

// The known package colours get names; any other value prints as six hex digits, e.g. 0x00FF00.
std::string ColourName(std::optional<Colour> c) {
    if (!c) return {};
    switch (*c) {
    case kOlderThanPackageColour: return "older";
    case kNewerThanPackageColour: return "newer";
    case kNoPackageColour: return "no-package";
    case kNoVersionColour: return "no-version";
    default: break;
    }
    char buf[12];
    std::snprintf(buf, sizeof buf, "0x%06X", *c);
    return buf;
}

void Print(std::ostream& out, bool json, const ojson& j, const std::vector<std::string>& plain) {
    if (json) {
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return;
    }
    for (size_t i = 0; i < plain.size(); ++i) out << (i ? "\t" : "") << plain[i];
    out << '\n';
}

// Returns true whenever args[i] is the flag, even with a bad value, and steps i past the value. A
// missing, non-numeric or out-of-range value sets value to -1 so the caller can exit 2.
bool ParseSeconds(const std::vector<std::string>& args, size_t& i, const char* flag, double& value, std::ostream& err) {
    if (args[i] != flag) return false;
    char* end = nullptr;
    if (i + 1 >= args.size() || (value = std::strtod(args[i + 1].c_str(), &end), *end) || value < 0 || value > 3600) {
        err << flag << " needs a number of seconds between 0 and 3600\n";
        value = -1;
    }
    ++i;
    return true;
}

// A core without the window's workers: the search happens at start-up and the check runs on the
// core's own coordinator.
struct Session {
    // port is declared before core, so it is already built when the core takes it. Notices go
    // straight to the core because the CLI has no UI thread.
    Session(const CliFrontOptions& g, std::ostream& out) : port(out, std::cin, g.json, g.yes) {
        CoreOptions o;
        o.home = g.home;
        o.start_workers = false;
        core = std::make_unique<LanProbeCore>(port, o);
        port.SetNoticeHandler([this](int n, int p) { core->OnNotice(n, p); });
        core->InitBeforeLayout();
        for (const auto& w : core->startup_warnings()) std::cerr << "warning: " << w << "\n";
    }
    void SearchAndCheck(double wait_s) {
        // The sleep gives cameras time to answer the start-up search before versions are checked.
        // The check then gets up to 120 s to finish.
        SleepMs(static_cast<int>(wait_s * 1000));
        core->firmware().CheckVersions();
        core->firmware().WaitIdle(120000);
    }
    CliOperatorPort port;
    std::unique_ptr<LanProbeCore> core;
};

void PrintRows(LanProbeCore& core, bool json, std::ostream& out) {
    const auto rows = core.registry().Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i].cells;
        // The MAC column is printed under "status", and the same cells feed both the JSON form and
        // the tab-separated form.
        ojson j{{"row", i}, {"ip", c[kColIp]}, {"type", c[kColType]}, {"current", c[kColCurrentVersion]},
                {"latest", c[kColLatestVersion]}, {"status", c[kColMac]}, {"colour", ColourName(rows[i].colour)}};
        Print(out, json, j, {c[kColIp], c[kColType], c[kColCurrentVersion], c[kColLatestVersion], c[kColMac],
                             ColourName(rows[i].colour)});
    }
}

// Polls a camera that took its package until it answers with a version other than `old`.
std::string WaitForNewVersion(const std::string& ip, const std::string& old, int wait_ms) {
    // Reconnects every 500 ms until the deadline. On timeout it returns the last version read,
    // which may still be the old one or empty.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    std::string v;
    while (std::chrono::steady_clock::now() < end) {
        Socket s = ConnectCommandSocket(ip, kCommandPort, VersionCheckConnectOptions());
        if (s) v = FetchVersion(s);
        if (!v.empty() && v != old) return v;
        SleepMs(500);
    }
    return v;
}

}  // namespace

int RunVersionsCli(const CliFrontOptions& g, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err) {
    double wait_s = 5;
    for (size_t i = 0; i < args.size(); ++i) {
        if (ParseSeconds(args, i, "--wait", wait_s, err)) {
            if (wait_s < 0) return 2;
            continue;
        }
        err << "versions: unknown argument " << args[i] << "\n";
        return 2;
    }
    Session s(g, out);
    s.core->InitAfterLayout();
    s.SearchAndCheck(wait_s);
    s.core->Shutdown();
    PrintRows(*s.core, g.json, out);
    return 0;
}

int RunUpgradeCli(const CliFrontOptions& g, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err) {
    if (args.size() != 2) {
        err << "usage: lanprobe-cli upgrade IP FILE\n";
        return 2;
    }
    std::error_code ec;
    // The path is made absolute before it is checked and handed to the upgrader.
    const std::string path = std::filesystem::absolute(args[1], ec).string();
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        err << "upgrade: " << args[1] << " is not a file\n";
        return 2;
    }
    FirmwareUpgrader up;
    up.SetTarget(kCommandPort, args[0]);
    up.SetFirmwarePath(path);
    // A failed connection is still recorded as a single upgrade before exiting 3.
    if (!up.ConnectCamera()) {
        const std::string message = "upgrade: cannot connect to " + args[0];
        RecordSingleUpgrade(up, UploadOutcome::kNotConnected, message);
        err << message << "\n";
        return 3;
    }
    up.QueryVersion();
    Print(out, g.json, ojson{{"ip", args[0]}, {"version", up.version()}}, {args[0], up.version()});
    UploadHooks hooks;
    hooks.piece_pause_ms = kInteractivePiecePauseMs;
    uint32_t range = 0;
    // The printed total is range + 1, so a reported 39 shows "piece n of 40". Progress is shown
    // only in text mode.
    hooks.on_content = [&](uint32_t r) { range = r; };
    hooks.on_piece = [&](uint32_t n, size_t) {
        if (!g.json) err << "\rpiece " << n << " of " << range + 1 << std::flush;
    };
    const UploadOutcome o = UploadAndRecord(up, hooks);
    if (!g.json) err << "\n";
    const std::string text = SingleUpgradeText(o);
    Print(out, g.json, ojson{{"result", UploadOutcomeName(o)}, {"message", text}}, {UploadOutcomeName(o), text});
    // Exits 0 only on kAccepted, and 1 for every other upload outcome.
    return o == UploadOutcome::kAccepted ? 0 : 1;
}

int RunUpgradeAllCli(const CliFrontOptions& g, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
    double wait_s = 5, verify_wait_s = 180;
    bool verify = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--verify") {
            verify = true;
            continue;
        }
        // The two flags share one test, and the first match wins. A bad value for either leaves
        // that variable at -1, which exits 2.
        if (ParseSeconds(args, i, "--wait", wait_s, err) || ParseSeconds(args, i, "--verify-wait", verify_wait_s, err)) {
            if (wait_s < 0 || verify_wait_s < 0) return 2;
            continue;
        }
        err << "upgrade-all: unknown argument " << args[i] << "\n";
        return 2;
    }
    Session s(g, out);
    s.core->InitAfterLayout();
    s.SearchAndCheck(wait_s);
    struct Before {
        std::string current, latest, status;
    };
    // Snapshot of versions before the batch, keyed by IP, so the report can compare them with what
    // the cameras show afterwards.
    std::map<std::string, Before> before;
    for (const auto& r : s.core->registry().Rows())
        before[r.cells[kColIp]] = {r.cells[kColCurrentVersion], r.cells[kColLatestVersion], {}};
    s.core->firmware().UpgradeAll();
    const auto& t = s.core->firmware().timings;
    // The wait budget grows with the number of rows. For example, settle 1000, total 60000,
    // stagger 2000 and 3 cameras give 1000+60000+6000+10000 = 77000 ms.
    s.core->firmware().WaitIdle(t.settle_ms + t.upgrade_total_ms + t.stagger_ms * static_cast<int>(before.size()) + 10000);
    // The status column is taken once the batch has gone idle, before the second search replaces
    // the rows.
    for (const auto& r : s.core->registry().Rows()) before[r.cells[kColIp]].status = r.cells[kColMac];
    if (!verify) {
        s.core->Shutdown();
        PrintRows(*s.core, g.json, out);
        return 0;
    }

    const auto batch = s.core->firmware().last_batch();
    // Only cameras whose upload was accepted are polled, one after another, each for up to
    // verify_wait_s seconds.
    for (const auto& b : batch)
        if (b.result.outcome == UploadOutcome::kAccepted)
            WaitForNewVersion(b.ip, b.old_version, static_cast<int>(verify_wait_s * 1000));
    // A fresh search and version check refresh the rows with the versions the cameras now report.
    s.core->Search();
    s.SearchAndCheck(wait_s);
    s.core->Shutdown();

    int failures = 0;
    if (!g.json) out << "ip\told\tnew\tpackage\tstatus\tresult\n";
    for (const auto& r : s.core->registry().Rows()) {
        const std::string& ip = r.cells[kColIp];
        const Before& b = before[ip];
        const std::string& now = r.cells[kColCurrentVersion];
        std::string result;
        // Versions compare as strings, so "already latest" means the current version sorts at or
        // after the package. A row whose IP was not in the snapshot gets an empty entry and is
        // reported as no package.
        if (b.latest.empty()) result = "no package";
        else if (b.current.empty()) result = "version unknown";
        else if (b.current >= b.latest) result = "already latest";
        else if (now == b.latest) result = "upgraded";
        else {
            result = "failed";
            ++failures;
        }
        ojson j{{"ip", ip}, {"old", b.current}, {"new", now}, {"package", b.latest}, {"status", b.status},
                {"result", result}};
        Print(out, g.json, j, {ip, b.current, now, b.latest, b.status, result});
    }
    // Only "failed" rows count, so cameras that were skipped do not change the exit status.
    return failures == 0 ? 0 : 1;
}

}  // namespace lp
