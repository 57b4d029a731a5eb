// GBK text helpers: the camera protocol and the INI files carry GBK bytes; the screen wants UTF-8.
// Conversion happens only at the display boundary, and fixed fields must never end in half a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lp {

// GBK (code page 936) to UTF-8. A byte sequence that is not GBK becomes U+FFFD; never throws.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. A character GBK cannot hold, or malformed UTF-8, becomes '?'; never throws.
std::string Utf8ToGbk(std::string_view utf8);

// True for a GBK lead byte (0x81..0xFE) and for a byte that may follow it (0x40..0xFE except 0x7F).
constexpr bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
constexpr bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// Length of the longest prefix of `gbk` that is at most `max_bytes` long and does not end between
// the two bytes of a double-byte character. A lead byte not followed by a trail byte counts alone.
size_t GbkSafeCut(std::string_view gbk, size_t max_bytes);

}  // namespace lp
