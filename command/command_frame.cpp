/*
 * Builds and parses command-port frames. EncodeHeader and DecodeHeader move the four header fields
 * to and from bytes, with the 16-bit fields going through PutU16 and GetU16. EncodeFrame puts a
 * header in front of the payload, and that header's length counts the header itself. DecodeFrame
 * accepts only a buffer whose length field equals its byte count.
 */
#include "command/command_frame.h"

#include "platform/wire_le.h"

namespace lp {

void EncodeHeader(const FrameHeader& h, std::span<uint8_t, kFrameHeaderSize> out) {
    out[0] = h.code;
    out[1] = h.subcode;
    PutU16(out, 2, h.index);
    PutU16(out, 4, h.length);
}

std::optional<FrameHeader> DecodeHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kFrameHeaderSize) return std::nullopt;
    FrameHeader h;
    h.code = bytes[0];
    h.subcode = bytes[1];
    h.index = GetU16(bytes, 2);
    h.length = GetU16(bytes, 4);
    return h;
}

std::vector<uint8_t> EncodeFrame(uint8_t code, uint16_t index, std::span<const uint8_t> payload, uint8_t subcode) {
    // A payload over 65529 bytes would overflow the 16-bit length field once the 6 header bytes
    // are added, so an empty vector marks that failure.
    if (payload.size() > kMaxFrameSize - kFrameHeaderSize) return {};
    std::vector<uint8_t> out(kFrameHeaderSize + payload.size());
    FrameHeader h{code, subcode, index, static_cast<uint16_t>(out.size())};
    EncodeHeader(h, std::span<uint8_t, kFrameHeaderSize>(out.data(), kFrameHeaderSize));
    std::copy(payload.begin(), payload.end(), out.begin() + kFrameHeaderSize);
    return out;
}

std::optional<CommandFrame> DecodeFrame(std::span<const uint8_t> bytes) {
    auto h = DecodeHeader(bytes);
    // For example, a 10-byte buffer whose length field says 12 is refused rather than padded, and
    // so is one whose length field says 8.
    if (!h || h->length < kFrameHeaderSize || h->length != bytes.size()) return std::nullopt;
    return CommandFrame{*h, {bytes.begin() + kFrameHeaderSize, bytes.end()}};
}

std::vector<uint8_t> KeepAliveFrame() { return EncodeFrame(0xFA, 0, {}); }

}  // namespace lp
