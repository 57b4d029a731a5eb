// station_log.csv: the station's own record, beside config.ini. UTF-8, one line per camera per
// change, appended and flushed one by one and never rewritten.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

inline constexpr char kStationLogFileName[] = "station_log.csv";
inline constexpr char kStationLogHeader[] = "time,station,operation,ip,mac,old,new,result,detail";
inline constexpr size_t kStationLogFields = 9;

struct StationLogEntry {
    std::string time;  // ISO 8601 local time with offset
    std::string station;
    std::string operation;
    std::string ip;
    std::string mac;
    std::string old_value;
    std::string new_value;
    std::string result;
    std::string detail;

    // In the header's order.
    std::array<std::string, kStationLogFields> Fields() const;
    static StationLogEntry FromFields(const std::vector<std::string>& f);  // needs kStationLogFields
    bool operator==(const StationLogEntry&) const = default;
};

// The header's keys, in order.
std::array<std::string_view, kStationLogFields> StationLogKeys();

// One CSV line with its "\n"; the detail is always quoted.
std::string StationLogLine(const StationLogEntry& e);

struct StationLogRead {
    std::vector<StationLogEntry> entries;
    std::vector<std::string> notes;  // lines skipped, and why
    bool readable = true;            // false: the file exists but could not be read
};

// Reads the records of a station log text. The header is skipped; a line that is not a whole
// record (torn by a power cut, cut in the middle) is skipped with a note, and reading goes on at the
// next line.
StationLogRead ParseStationLog(std::string_view text);
StationLogRead ReadStationLog(const std::string& path);

// The local time now as "2026-12-13T13:05:09+08:00".
std::string LocalTimeIso();
// This machine's host name ("station" when it has none).
std::string StationHostName();

}  // namespace lp
