// lanprobe-cli log: the station's record, filtered by camera, operation and date.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

struct StationLogEntry;

struct LogFilter {
    std::string camera;     // an IP or a MAC; empty: every camera
    std::string operation;  // "params" matches every "params:<group>"; empty: every operation
    std::string since;      // YYYY-MM-DD; empty: from the start
};

// Whether a record matches. A camera matches by the address or MAC it had, or the one it was given.
bool LogMatches(const StationLogEntry& e, const LogFilter& f);

int RunLogCli(const std::vector<std::string>& args, const std::string& home, bool json, std::ostream& out,
              std::ostream& err);

}  // namespace lp
