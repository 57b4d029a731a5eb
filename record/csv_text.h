// CSV as spreadsheets write it: fields separated by ',', a field holding ',', '"', CR or LF quoted
// with '"' and its quotes doubled; records end with "\n".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

std::string CsvField(std::string_view text);
// The fields of one record joined, with the terminating "\n".
std::string CsvRecord(std::span<const std::string> fields);

// Reads the record starting at pos into fields and moves pos past it. False when the text ends
// before the record does (no final "\n", or a quote still open): a torn record; pos is then at the end.
bool NextCsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields);

}  // namespace lp
