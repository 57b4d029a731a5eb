/*
 * Implements the log verb. It reads the station log and keeps the entries that match a camera,
 * operation and date filter. It prints them as the log's own text lines under its header, or as
 * one JSON object per entry keyed by StationLogKeys. LogMatches holds all the filter rules and can
 * be used on its own.
 */
#include "app/cli/cli_log.h"

#include "app/settings.h"
#include "command/param_structs.h"
#include "record/station_log.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace lp {

namespace {

constexpr const char* kUsage =
    "usage: lanprobe-cli [--home DIR] [--json] log [--camera IP|MAC] [--operation OP] [--since YYYY-MM-DD]\n";

// Compares parsed addresses, so two spellings of one MAC match; if either side does not parse,
// nothing matches.
bool SameMac(const std::string& a, const std::string& b) {
    const auto x = ParseMac(a), y = ParseMac(b);
    return x && y && *x == *y;
}

// Checks only the YYYY-MM-DD shape, digits and dashes in place; it does not check that the month
// or day exists.
bool IsDate(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

bool LogMatches(const StationLogEntry& e, const LogFilter& f) {
    // The first ten characters of the entry time are compared with since as text. This orders
    // correctly when both start with a zero-padded YYYY-MM-DD date.
    if (!f.since.empty() && e.time.substr(0, 10) < f.since) return false;
    if (!f.operation.empty() && e.operation != f.operation &&
        !(f.operation == "params" && e.operation.starts_with("params:")))
        return false;
    if (f.camera.empty()) return true;
    // A filter that parses as a MAC matches by MAC, including a mac operation's new value. Any
    // other filter is compared as an IP, including an ip operation's new value.
    if (ParseMac(f.camera))
        return SameMac(e.mac, f.camera) || (e.operation == "mac" && SameMac(e.new_value, f.camera));
    return e.ip == f.camera || (e.operation == "ip" && e.new_value == f.camera);
}

int RunLogCli(const std::vector<std::string>& args, const std::string& home, bool json, std::ostream& out,
              std::ostream& err) {
    LogFilter f;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool has_value = i + 1 < args.size();
        if (args[i] == "--camera" && has_value) f.camera = args[++i];
        else if (args[i] == "--operation" && has_value) f.operation = args[++i];
        else if (args[i] == "--since" && has_value && IsDate(args[i + 1])) f.since = args[++i];
        else {
            err << kUsage;
            return 2;
        }
    }
    const std::string path = LoadSettings(home).program_dir + kStationLogFileName;
    const StationLogRead read = ReadStationLog(path);
    for (const std::string& note : read.notes) err << "note: " << path << ": " << note << "\n";
    // Notes are printed even when the log can be read; an unreadable log exits 1.
    if (!read.readable) return 1;
    if (!json) out << kStationLogHeader << "\n";
    const auto keys = StationLogKeys();
    for (const StationLogEntry& e : read.entries) {
        if (!LogMatches(e, f)) continue;
        if (!json) {
            out << StationLogLine(e);
            continue;
        }
        nlohmann::ordered_json j;
        const auto fields = e.Fields();
        // Fields() is indexed in step with StationLogKeys(), so both must list the same columns in
        // the same order.
        for (size_t k = 0; k < keys.size(); ++k) j[std::string(keys[k])] = fields[k];
        out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    return 0;
}

}  // namespace lp
