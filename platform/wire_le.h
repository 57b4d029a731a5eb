// Little-endian field access and fixed-size GBK text fields, for every wire layout of the tool.
#pragma once

#include "platform/gbk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace lp {

inline void PutU16(std::span<uint8_t> b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(std::span<uint8_t> b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(std::span<uint8_t> b, size_t off, int32_t v) { PutU32(b, off, static_cast<uint32_t>(v)); }
inline void PutF32(std::span<uint8_t> b, size_t off, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(b, off, u);
}
inline uint16_t GetU16(std::span<const uint8_t> b, size_t off) {
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline uint32_t GetU32(std::span<const uint8_t> b, size_t off) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[off + i];
    return v;
}
inline int32_t GetI32(std::span<const uint8_t> b, size_t off) { return static_cast<int32_t>(GetU32(b, off)); }
inline float GetF32(std::span<const uint8_t> b, size_t off) {
    uint32_t u = GetU32(b, off);
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Writes text into a zero-filled fixed field, always leaving room for the terminating NUL.
inline void PutFixedText(std::span<uint8_t> field, std::string_view text) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    if (field.empty()) return;
    size_t n = GbkSafeCut(text.substr(0, text.find('\0')), field.size() - 1);
    std::memcpy(field.data(), text.data(), n);
}

// Text of a fixed field up to its first NUL; an unterminated field is taken whole.
inline std::string GetFixedText(std::span<const uint8_t> field) {
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

}  // namespace lp
