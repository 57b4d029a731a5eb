// The device list as CSV, for "导出列表..." in the window and `search --csv` on the command line:
// the window's column captions, every cell as shown, and the row's conflict state as a word.
#pragma once

#include "text/text_table.h"
#include "discovery/device_record.h"

#include <string>
#include <vector>

namespace lp {

inline constexpr char kExportListEntry[] = "导出列表...";
inline constexpr char kExportListFailed[] = "导出列表失败：";
inline constexpr char kConflictCaption[] = "冲突";

// The list's column captions, as the window heads its columns.
std::vector<std::string> ListColumnCaptions(const TextTable& text);

// "ip" (IP address conflict), "mac" (MAC address conflict) or "none".
std::string ConflictWord(const DeviceRow& row);

// Header line, then one line per row. with_bom: starts with the UTF-8 byte-order mark, so a
// spreadsheet reads the Chinese text as UTF-8.
std::string DeviceListCsv(const std::vector<std::string>& captions, const std::vector<DeviceRow>& rows, bool with_bom);

// Writes the CSV (with the byte-order mark) to path; false with the reason in *error otherwise.
bool ExportDeviceList(const std::string& path, const std::vector<std::string>& captions,
                      const std::vector<DeviceRow>& rows, std::string* error);

}  // namespace lp
