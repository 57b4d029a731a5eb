/*
 * Turns station log entries into CSV lines and reads them back, skipping the header and every line
 * that is not a whole, time-stamped record, with a note for each. It also supplies the local time
 * stamp and host name written on each entry.
 */
#include "record/station_log.h"

#include "platform/durable_file.h"
#include "record/csv_text.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>

namespace lp {

std::array<std::string, kStationLogFields> StationLogEntry::Fields() const {
    return {time, station, operation, ip, mac, old_value, new_value, result, detail};
}

StationLogEntry StationLogEntry::FromFields(const std::vector<std::string>& f) {
    // f must hold at least kStationLogFields strings, in the header's order.
    return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]};
}

std::array<std::string_view, kStationLogFields> StationLogKeys() {
    return {"time", "station", "operation", "ip", "mac", "old", "new", "result", "detail"};
}

std::string StationLogLine(const StationLogEntry& e) {
    // The detail is always quoted: a line torn by a power cut then never looks whole.
    const auto f = e.Fields();
    // Quoting the last field makes a line cut short leave an open quote, which ReadRecordLines
    // rejects.
    return CsvRecord(f, true);
}

namespace {

// "YYYY-MM-DDTHH:MM:SS" at least: what a writer of this file puts first on every line.
bool LooksLikeTime(std::string_view t) {
    // Only the first 19 characters are checked; the offset that follows is not.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (t.size() < kShape.size()) return false;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(t[i])) != 0;
        if (kShape[i] == 'd' ? !digit : t[i] != kShape[i]) return false;
    }
    return true;
}

}  // namespace

StationLogRead ParseStationLog(std::string_view text) {
    StationLogRead out;
    ReadRecordLines(
        text, kStationLogFields,
        [&](std::vector<std::string>& f, size_t line) {
            // "time" is skipped only on the first line; elsewhere it fails the shape check below
            // and gets a note.
            if (line == 1 && f[0] == "time") return;  // the header
            if (!LooksLikeTime(f[0])) {
                out.notes.push_back("line " + std::to_string(line) + " is not a record, skipped");
                return;
            }
            out.entries.push_back(StationLogEntry::FromFields(f));
        },
        [&](size_t line, bool at_end) {
            out.notes.push_back("line " + std::to_string(line) + (at_end ? " is incomplete" : " is not a whole record") +
                                ", skipped");
        });
    return out;
}

StationLogRead ReadStationLog(const std::string& path) {
    std::string text;
    if (!ReadWholeFile(path, text)) {
        StationLogRead r;
        r.readable = false;
        r.notes.push_back("cannot read " + path);
        return r;
    }
    return ParseStationLog(text);
}

std::string LocalTimeIso() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    std::string s = buf;  // +0800 -> +08:00
    // strftime's %z gives ±hhmm, so a colon goes before its last two digits: -0530 becomes -05:30.
    if (s.size() >= 5) s.insert(s.size() - 2, ":");
    return s;
}

std::string StationHostName() {
    char host[256] = {};
    // One byte less than the buffer is passed, so the zeroed last byte still ends a truncated
    // name.
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "station";
    return host;
}

}  // namespace lp
