/*
 * Holds the per-verb exit-status table and the station-folder text, and prints both for --help.
 * ExitCodeTable exposes the same constant array that PrintHelpDetails reads, so a caller sees
 * exactly the statuses that help prints. PrintVersion prints the LP_VERSION macro.
 */
#include "app/cli/cli_help.h"

#include <algorithm>
#include <string>

namespace lp {

namespace {

// Each codes string lists its statuses separated by "; ". PrintHelpDetails splits on exactly that
// semicolon-and-space pair to put one status on each line.
constexpr VerbExitCodes kExitCodes[] = {
    {"search, versions", "2 bad arguments"},
    {"cmd, params, presets", "1 bad arguments or an unknown command name; 2 the camera could not be reached; "
                             "3 it did not answer, or its reply was too short"},
    {"ptz", "1 bad arguments, or nothing was sent (the reason is printed); 2 the camera could not be reached"},
    {"decode", "1 FILE could not be read, the output not written, the decoder not opened, or no picture decoded; "
               "2 bad arguments"},
    {"play, wall", "1 no stream opened or no picture was drawn, or the snapshot was not written; 2 bad arguments"},
    {"reboot, format-sd, alarm-voice", "1 bad arguments, or the question was answered No; 2 a camera could not be "
                                       "reached or the command not sent (before 3); 3 a camera did not answer"},
    {"sd-check", "1 bad arguments; 2 a camera could not be reached (before 3); 3 a camera did not answer"},
    {"reassign-mac", "1 no camera was found, two cameras share an IP, the question was answered No, or a camera "
                     "did not get a new MAC; 2 bad arguments"},
    {"netset", "1 the new settings were refused (the message is printed) or not sent; 2 bad arguments; "
               "3 no camera answered at IP, or its settings could not be read"},
    {"reassign-ip", "1 no camera answered, the question was answered No, the reassignment did not finish, or a "
                    "camera was not found at its new address; 2 bad arguments, or automatic IP is switched off "
                    "(\"autoip\" is 0 in config.ini)"},
    {"upgrade", "1 the camera did not accept the package; 2 bad arguments, or FILE is not a file; "
                "3 the camera could not be reached"},
    {"upgrade-all", "1 with --verify: a camera older than its package did not come back with the package's "
                    "version; 2 bad arguments"},
    {"apply-all", "1 bad arguments, or the question was answered No; 2 the source camera could not be reached; "
                  "3 it did not answer; 4 some cameras were not reached"},
    {"(none or unknown)", "2 no COMMAND, or one not listed here"},
};

constexpr const char* kStationFolder =
    "station folder (config.ini, IpCamlanguage/, UpgradePackage/, mac_assignments.csv):\n"
    "  --home DIR when given; else the program's folder when it holds config.ini; else\n"
    "  $XDG_DATA_HOME/lanprobe (~/.local/share/lanprobe), created on first start. Without\n"
    "  IpCamlanguage/ there, the installed language file is used.\n";

}  // namespace

// A span over the static array, valid for the whole program.
std::span<const VerbExitCodes> ExitCodeTable() { return kExitCodes; }

void PrintHelpDetails(std::ostream& out) {
    out << "\n" << kStationFolder << "\nexit status: 0 everything asked was done; otherwise\n";
    // width is the longest verbs label, so every status column starts two spaces past it; here
    // "reboot, format-sd, alarm-voice" sets it to 30.
    size_t width = 0;
    for (const auto& e : kExitCodes) width = std::max(width, e.verbs.size());
    for (const auto& e : kExitCodes) {
        std::string_view verbs = e.verbs;
        std::string_view codes = e.codes;
        // One status per line.
        for (size_t start = 0; start < codes.size();) {
            size_t end = codes.find("; ", start);
            if (end == std::string_view::npos) end = codes.size();
            // Only an entry's first line shows its verbs; later lines get an empty label padded to
            // the same column. With width 30, "search, versions" (16 characters) is followed by 16
            // spaces.
            out << "  " << verbs << std::string(width + 2 - verbs.size(), ' ') << codes.substr(start, end - start)
                << "\n";
            verbs = {};
            // Skips the "; " separator. The last segment ends at codes.size(), so start moves past
            // the end and the loop stops.
            start = end + 2;
        }
    }
}

void PrintVersion(std::ostream& out) { out << "lanprobe-cli " << LP_VERSION << "\n"; }

}  // namespace lp
