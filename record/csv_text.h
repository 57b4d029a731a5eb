// CSV as spreadsheets write it: fields separated by ',', a field holding ',', '"', CR or LF quoted
// with '"' and its quotes doubled; records end with "\n".
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

std::string CsvField(std::string_view text, bool always_quote = false);
// The fields of one record joined, with the terminating "\n". quote_last: the last field is quoted
// whatever it holds, so a record cut anywhere in it leaves a quote open and reads as torn.
std::string CsvRecord(std::span<const std::string> fields, bool quote_last = false);

// Reads the record starting at pos into fields and moves pos past it. False when the text ends
// before the record does (no final "\n", or a quote still open): a torn record; pos is then at the end.
bool NextCsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields);

// Records of a file written with quote_last after a header line, which a power cut may have torn: a
// record whose last field is not closed by a quote, or that is followed by an empty line (the mark
// the next writer leaves after a torn line, see AppendDurably), is not whole. Calls `record` with
// each whole record of `fields` fields and its first line number, and `skipped` with the line
// number of each line that holds no whole record; reading goes on at the next line.
void ReadRecordLines(std::string_view text, size_t fields,
                     const std::function<void(std::vector<std::string>& f, size_t line)>& record,
                     const std::function<void(size_t line, bool at_end)>& skipped);

}  // namespace lp
