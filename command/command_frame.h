// CommandFrame: the 6-byte header (code, subcode, index, length including the header) and payload that
// every message on the camera command port carries, in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lp {

inline constexpr size_t kFrameHeaderSize = 6;
// A frame's length field is 16 bits wide, so this is the largest frame there can be.
inline constexpr size_t kMaxFrameSize = 0xFFFF;

struct FrameHeader {
    uint8_t code = 0;
    uint8_t subcode = 0;
    uint16_t index = 0;
    uint16_t length = kFrameHeaderSize;  // whole frame, header included
};

struct CommandFrame {
    FrameHeader header;
    std::vector<uint8_t> payload;
};

void EncodeHeader(const FrameHeader& h, std::span<uint8_t, kFrameHeaderSize> out);
// Reads the header fields; nullopt when fewer than 6 bytes are given. The length is not judged here.
std::optional<FrameHeader> DecodeHeader(std::span<const uint8_t> bytes);

// Whole request frame: header (length = 6 + payload) then payload. Empty when the payload cannot fit
// the 16-bit length field.
std::vector<uint8_t> EncodeFrame(uint8_t code, uint16_t index, std::span<const uint8_t> payload,
                                 uint8_t subcode = 0);
// Splits one complete frame. nullopt when the length field is below 6 or disagrees with the byte count.
std::optional<CommandFrame> DecodeFrame(std::span<const uint8_t> bytes);

// The header-only frame (code 250) that keeps the parameter dialog's connection open.
std::vector<uint8_t> KeepAliveFrame();

}  // namespace lp
