// Private-profile (INI) files with the behaviour of the classic Windows profile calls, so that
// config.ini and language files written by other tools (GBK, CRLF, BOM) read and write the same here.
//
// Reading: section and key names match without regard to ASCII case (the two bytes of a GBK
// character always match exactly); blanks around names and values are ignored; a value wrapped in
// one pair of matching double or single quotes loses them; ';' starts a comment line; lines may end
// in CRLF or LF; a UTF-8 byte-order mark is skipped; entries before the first section belong to the
// section named "". When a section or key appears twice, the first occurrence wins. A value ends at
// an embedded NUL byte. Bytes are passed through unchanged (GBK in practice).
//
// Writing rewrites the whole file through a temporary file and rename(), so a crash leaves either
// the old or the new file, never a mix; every line other than the one changed is kept byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lp {

// The value of `key` in `section`, or `def` when the file, section or key is missing. The result
// holds at most buffer_size - 1 bytes (empty for buffer_size 0 or 1) and never ends in half a GBK
// character. As on Windows, trailing blanks of `def` are dropped.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    size_t buffer_size, const std::string& path);

// The integer value of `key`: `def` when the key is missing or its value is empty; otherwise the
// value's optional sign and leading decimal digits ("12abc" -> 12, "abc" -> 0, "-4" -> -4).
// Out-of-range numbers saturate at INT_MIN / INT_MAX.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, const std::string& path);

// Sets `key` in `section` to `value`, creating the file and the section when absent and replacing
// the first existing entry in place (keeping the file's spelling of the key). New lines use the
// file's own line ending (CRLF for a new file). Returns false when the file cannot be written or
// when a name or value would break the file's structure (line breaks or NUL anywhere, '=' or a
// leading '[' or ';' in the key, ']' in the section, an empty key).
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path);

}  // namespace lp
