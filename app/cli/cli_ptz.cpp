/*
 * Parses the presets and ptz subcommands, connects a PtzControl to the target and turns each verb
 * into one control call. Each control call returns an empty string on success or a reason. Outcome
 * turns that into exit 1 with the reason on stderr, or exit 0 with a "sent" line. Argument and
 * connection errors map to the Exit codes before any control call is made.
 */
#include "app/cli/cli_ptz.h"

#include "app/cli/cli_target.h"
#include "config_ui/ptz_control.h"
#include "platform/clock.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace lp {

namespace {

// Process exit statuses: 2 when the target cannot be connected, and 3 when it connected but the
// preset list could not be read.
enum Exit { kOk = 0, kUsage = 1, kUnreachable = 2, kNoAnswer = 3 };

const char* kPtzUsage =
    "usage: lanprobe-cli [--json] presets IP\n"
    "       lanprobe-cli ptz IP add|delete|goto N\n"
    "       lanprobe-cli ptz IP cruise on|off | cruise-time N | function N\n"
    "       lanprobe-cli ptz IP move up|down|left|right|zoom-in|zoom-out|focus-near|focus-far [--ms T]\n";

const std::map<std::string, int, std::less<>> kMoves{
    {"up", kPtzUp},           {"down", kPtzDown},        {"left", kPtzLeft},          {"right", kPtzRight},
    {"zoom-in", kPtzZoomIn},  {"zoom-out", kPtzZoomOut}, {"focus-near", kPtzFocusNear}, {"focus-far", kPtzFocusFar},
};

// Connects; on failure says why and leaves the control unconnected.
bool Open(PtzControl& ptz, const std::string& target, std::ostream& err, int& exit) {
    std::string host;
    uint16_t port = 0;
    // A malformed port in the target is a usage error, kept apart from an unreachable camera.
    if (!SplitTarget(target, host, port)) {
        err << "ptz: bad target " << target << "\n";
        exit = kUsage;
        return false;
    }
    if (!ptz.Connect(host, port)) {
        err << "ptz: cannot connect to " << host << ":" << port << "\n";
        exit = kUnreachable;
        return false;
    }
    return true;
}

// An empty why means the control call succeeded. Any text is reported as exit 1, including a
// rejected preset name or value.
int Outcome(const std::string& why, const std::string& what, bool as_json, std::ostream& out, std::ostream& err) {
    if (!why.empty()) {
        err << "ptz: " << what << ": " << why << "\n";
        return kUsage;
    }
    if (as_json)
        out << nlohmann::json{{"ptz", what}, {"result", "sent"}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
    else out << what << ": sent\n";
    return kOk;
}

}  // namespace

int RunPresetsCli(const std::vector<std::string>& args, bool as_json, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << kPtzUsage;
        return kUsage;
    }
    PtzControl ptz;
    int exit = kOk;
    if (!Open(ptz, args[0], err, exit)) return exit;
    // A failure to read the list exits 3 here, unlike the ptz verbs, which report it through
    // Outcome.
    if (std::string why = ptz.RefreshPresets(); !why.empty()) {
        err << "presets: " << why << "\n";
        return kNoAnswer;
    }
    if (as_json) {
        out << nlohmann::json{{"presets", ptz.presets()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << "\n";
    } else {
        for (const auto& p : ptz.presets()) out << p << "\n";
    }
    return kOk;
}

int RunPtzCli(const std::vector<std::string>& args, bool as_json, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) {
        err << kPtzUsage;
        return kUsage;
    }
    const std::string& verb = args[1];
    const std::string& value = args[2];
    // Default hold time: the direction stays pressed between Press and Release for this many
    // milliseconds.
    int move_ms = 500;
    if (verb == "move") {
        if (!kMoves.contains(value)) {
            err << "ptz: unknown direction " << value << "\n" << kPtzUsage;
            return kUsage;
        }
        // move takes either exactly three arguments or exactly five with --ms. For example, "move
        // up --ms 1500" holds up for 1.5 s, while "--ms 1.5" or "--ms 70000" is refused before
        // connecting.
        if (args.size() == 5 && args[3] == "--ms") {
            char* end = nullptr;
            long ms = std::strtol(args[4].c_str(), &end, 10);
            if (*end || ms < 0 || ms > 60000) {
                err << "ptz: --ms needs milliseconds between 0 and 60000\n";
                return kUsage;
            }
            move_ms = static_cast<int>(ms);
        } else if (args.size() != 3) {
            err << kPtzUsage;
            return kUsage;
        }
    } else if (args.size() != 3) {
        err << kPtzUsage;
        return kUsage;
    }

    PtzControl ptz;
    int exit = kOk;
    if (!Open(ptz, args[0], err, exit)) return exit;
    const std::string what = verb + " " + value;
    // Release is sent only when Press succeeded, and the reason reported is that of the first step
    // that failed.
    if (verb == "move") {
        std::string why = ptz.Press(kMoves.find(value)->second);
        if (why.empty()) {
            SleepMs(move_ms);
            why = ptz.Release();
        }
        return Outcome(why, what, as_json, out, err);
    }
    if (verb == "add") {
        // The refresh result is ignored, so add goes ahead even when the list could not be read.
        ptz.RefreshPresets();
        return Outcome(ptz.AddPreset(value), what, as_json, out, err);
    }
    if (verb == "delete" || verb == "goto") {
        // delete and goto act only on a preset the camera currently lists, so the list is fetched
        // first. A read failure is reported through Outcome with exit 1.
        if (std::string why = ptz.RefreshPresets(); !why.empty()) return Outcome(why, what, as_json, out, err);
        const auto& rows = ptz.presets();
        if (std::find(rows.begin(), rows.end(), value) == rows.end())
            return Outcome("preset " + value + " is not on the camera", what, as_json, out, err);
        return Outcome(verb == "delete" ? ptz.DeletePreset(value) : ptz.GotoPreset(value), what, as_json, out, err);
    }
    if (verb == "cruise") {
        // Any value other than on or off is refused with exit 1, after the connection has already
        // been opened.
        if (value != "on" && value != "off") return Outcome("say on or off", what, as_json, out, err);
        return Outcome(value == "on" ? ptz.CruiseOn() : ptz.CruiseOff(), what, as_json, out, err);
    }
    if (verb == "cruise-time") return Outcome(ptz.SetCruiseTime(value), what, as_json, out, err);
    if (verb == "function") return Outcome(ptz.CallFunctionPreset(value), what, as_json, out, err);
    err << "ptz: unknown action " << verb << "\n" << kPtzUsage;
    return kUsage;
}

}  // namespace lp
