// Little-endian field access and fixed-size GBK text fields for the command protocol's wire layouts.
#pragma once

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

// Longest prefix of text that fits max_bytes without splitting a GBK double-byte character.
inline size_t GbkFitLength(std::string_view text, size_t max_bytes) {
    size_t i = 0;
    while (i < text.size()) {
        size_t step = (static_cast<uint8_t>(text[i]) >= 0x81 && i + 1 < text.size()) ? 2 : 1;
        if (i + step > max_bytes) break;
        i += step;
    }
    return i;
}

// Writes text into a zero-filled fixed field, always leaving room for the terminating NUL.
inline void PutFixedText(std::span<uint8_t> field, std::string_view text) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    if (field.empty()) return;
    size_t n = GbkFitLength(text.substr(0, text.find('\0')), field.size() - 1);
    std::memcpy(field.data(), text.data(), n);
}

// Text of a fixed field up to its first NUL; an unterminated field is taken whole.
inline std::string GetFixedText(std::span<const uint8_t> field) {
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

}  // namespace lp
