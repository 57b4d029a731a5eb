#include "command/version_text.h"

namespace lp {

std::string VersionRev(std::string_view v) { return v.size() >= 12 ? std::string(v.substr(1, 11)) : std::string(); }
std::string VersionSeries(std::string_view v) { return v.size() >= 12 ? std::string(v.substr(10)) : std::string(); }
bool VersionAtLeast(std::string_view rev, std::string_view threshold) { return rev.compare(threshold) >= 0; }

static bool Digit(char c) { return c >= '0' && c <= '9'; }

bool IsWellFormedVersion(std::string_view v) {
    if (v.size() != 12) return false;
    for (size_t i = 1; i < 12; ++i) {
        // Points are required at indices 3, 6 and 9, and digits everywhere else.
        bool dot = (i % 3) == 0;
        if (dot ? v[i] != '.' : !Digit(v[i])) return false;
    }
    return true;
}

static std::optional<int> Pair(std::string_view v, size_t at) {
    if (!IsWellFormedVersion(v)) return std::nullopt;
    return (v[at] - '0') * 10 + (v[at + 1] - '0');
}

std::optional<int> VersionRevisionNumber(std::string_view v) { return Pair(v, 7); }
std::optional<int> VersionTypeNumber(std::string_view v) { return Pair(v, 10); }

}  // namespace lp
