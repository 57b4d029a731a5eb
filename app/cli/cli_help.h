// What `lanprobe-cli --help` and `--version` print beyond the verb list: where the station keeps
// its files and what each verb's exit status means, so a script can tell the outcomes apart. The
// manual page lanprobe-cli(1) carries the same table; a test keeps the two in step.
#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace lp {

// One verb's exit statuses besides 0 ("everything asked was done"): "N meaning; N meaning".
struct VerbExitCodes {
    std::string_view verbs;  // one verb, or several sharing the same codes, separated by ", "
    std::string_view codes;
};
std::span<const VerbExitCodes> ExitCodeTable();

// The station-folder paragraph and the exit-status table, as --help shows them.
void PrintHelpDetails(std::ostream& out);

// "lanprobe-cli VERSION".
void PrintVersion(std::ostream& out);

}  // namespace lp
