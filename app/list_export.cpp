/*
 * Builds the device list CSV from the captions plus a conflict column, one record per row with its
 * cells and a conflict word taken from the row's colour, and writes it with ReplaceDurably.
 */
#include "app/list_export.h"

#include "platform/durable_file.h"
#include "record/csv_text.h"

namespace lp {

std::vector<std::string> ListColumnCaptions(const TextTable& t) {
    // The fixed captions sit between the table's captions, and their order must match the order of
    // each row's cells.
    return {t.Utf8(TextId::ListColumn1), t.Utf8(TextId::ListColumn2), "MAC 地址", "SD卡信息", "当前版本", "最新版本",
            "类型", t.Utf8(TextId::ListColumn3), t.Utf8(TextId::ListColumn4)};
}

std::string ConflictWord(const DeviceRow& row) {
    // The conflict is read only from the row colour; any other colour gives "none".
    if (row.colour == kIpConflictColour) return "ip";
    if (row.colour == kMacConflictColour) return "mac";
    return "none";
}

std::string DeviceListCsv(const std::vector<std::string>& captions, const std::vector<DeviceRow>& rows, bool with_bom) {
    std::string out = with_bom ? "\xEF\xBB\xBF" : "";
    std::vector<std::string> header = captions;
    header.push_back(kConflictCaption);
    out += CsvRecord(header);
    for (const DeviceRow& r : rows) {
        // The conflict word goes last, under the caption appended to the header.
        std::vector<std::string> f(r.cells.begin(), r.cells.end());
        f.push_back(ConflictWord(r));
        out += CsvRecord(f);
    }
    return out;
}

bool ExportDeviceList(const std::string& path, const std::vector<std::string>& captions,
                      const std::vector<DeviceRow>& rows, std::string* error) {
    return ReplaceDurably(path, DeviceListCsv(captions, rows, true), error);
}

}  // namespace lp
