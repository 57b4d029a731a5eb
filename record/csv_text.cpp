/*
 * Writes and reads CSV text, and recovers the whole records of a log that a power cut may have
 * torn. CsvField and CsvRecord build lines; NextCsvRecord reads one record, including quoted
 * fields that span several lines; ReadRecordLines uses it to tell whole records from torn ones.
 */
#include "record/csv_text.h"

#include <algorithm>

namespace lp {

std::string CsvField(std::string_view text, bool always_quote) {
    // Quoting doubles each quote, so a"b becomes "a""b"; an empty text with always_quote becomes
    // "".
    if (!always_quote && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::string CsvRecord(std::span<const std::string> fields, bool quote_last) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += CsvField(fields[i], quote_last && i + 1 == fields.size());
    }
    return out + '\n';
}

// A quote anywhere outside quotes opens quoting, and a doubled quote inside quotes yields one
// quote. A newline inside quotes stays in the field; only a newline outside quotes ends the
// record.
bool NextCsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (quoted) {
            if (c != '"') field += c;
            else if (pos + 1 < text.size() && text[pos + 1] == '"') field += text[pos++];
            else quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            // A CR left at the end of the field by a CRLF ending is dropped, including one that
            // follows a closing quote.
            if (!field.empty() && field.back() == '\r') field.pop_back();
            fields.push_back(std::move(field));
            ++pos;
            return true;
        } else {
            field += c;
        }
    }
    // At the end of the text the field read so far is kept, and pos equals text.size().
    fields.push_back(std::move(field));
    return false;
}

void ReadRecordLines(std::string_view text, size_t count,
                     const std::function<void(std::vector<std::string>& f, size_t line)>& record,
                     const std::function<void(size_t line, bool at_end)>& skipped) {
    std::vector<std::string> fields;
    size_t pos = 0, line = 1;
    while (pos < text.size()) {
        const size_t start = pos;
        // Blank lines are passed over but still counted, so the numbers given to record and
        // skipped stay true to the file.
        if (text[pos] == '\n' || text.substr(pos, 2) == "\r\n") {  // an empty line: nothing to read
            pos = text.find('\n', pos) + 1;
            ++line;
            continue;
        }
        const bool whole = NextCsvRecord(text, pos, fields);
        const std::string_view raw = text.substr(start, pos - start);
        // The header (the first line) is the only line whose last field is not quoted.
        const bool closed = start == 0 || raw.ends_with("\"\n") || raw.ends_with("\"\r\n");
        // An empty line right after the record is the mark that a later writer left after a torn
        // line, so the record counts as torn even though it parsed.
        const bool marked_torn = pos < text.size() && (text[pos] == '\n' || text.substr(pos, 2) == "\r\n");
        if (whole && closed && !marked_torn && fields.size() == count) {
            record(fields, line);
            // A quoted field that spans lines moves the count forward by each newline it holds.
            line += static_cast<size_t>(std::count(raw.begin(), raw.end(), '\n'));
            continue;
        }
        // Not a whole record: skip this one line and read on from the next.
        const size_t nl = text.find('\n', start);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        skipped(line, nl == std::string_view::npos);
        ++line;
    }
}

}  // namespace lp
