/*
 * Writes the device list either as tab-separated lines or as one ordered JSON object per row,
 * taking fixed columns from each row's cells and adding its colour as a hex string.
 */
#include "app/cli/cli_rows.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace lp {

namespace {

// The low byte is printed first, so 0x0000FF prints as #FF0000. An absent colour gives an empty
// string.
std::string ColourText(std::optional<Colour> c) {
    if (!c) return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", *c & 0xFF, (*c >> 8) & 0xFF, (*c >> 16) & 0xFF);
    return buf;
}

}  // namespace

void PrintDeviceRows(std::ostream& out, const std::vector<DeviceRow>& rows, bool json, bool with_sd) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i].cells;
        if (json) {
            nlohmann::ordered_json j{{"row", i}, {"seq", c[kColSeq]}, {"ip", c[kColIp]}, {"mac", c[kColMac]},
                                     {"sd", c[kColSd]}, {"current", c[kColCurrentVersion]},
                                     {"latest", c[kColLatestVersion]}, {"type", c[kColType]},
                                     {"name", c[kColName]}, {"note", c[kColNote]}};
            // In JSON an absent colour becomes null rather than the empty string the text form
            // prints.
            j["colour"] = rows[i].colour ? nlohmann::ordered_json(ColourText(rows[i].colour))
                                         : nlohmann::ordered_json(nullptr);
            out << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        } else {
            // The text form leaves out the version columns and includes the SD cell only when
            // with_sd is set.
            out << c[kColSeq] << '\t' << c[kColIp] << '\t' << c[kColMac] << '\t';
            if (with_sd) out << c[kColSd] << '\t';
            out << c[kColType] << '\t' << c[kColName]
                << '\t' << c[kColNote] << '\t' << ColourText(rows[i].colour) << '\n';
        }
    }
}

}  // namespace lp
