/*
 * Encodes and decodes the camera protocol's fixed-size frames by placing fields at fixed offsets.
 * The encoders start from zeroed arrays, so every byte they don't set is zero. The decoders read
 * only the fields they name and ignore the rest. DecodeStreamLogin checks its input. The other
 * decoders take fixed-extent spans, so their size is fixed by the type. FormatStreamCaption builds
 * the pane text from the stream information.
 */
#include "media/stream/stream_wire.h"

#include "platform/wire_le.h"
#include "media/codec/audio_objects.h"
#include "media/codec/decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lp {

namespace {

void PutCutText(std::span<uint8_t> field, std::string_view text) {
    std::fill(field.begin(), field.end(), uint8_t{0});
    // The field is zeroed first, then at most its size is copied, so a 12-byte user fills it
    // unterminated and a 13-character one loses its last character.
    const size_t n = std::min(text.size(), field.size());
    std::memcpy(field.data(), text.data(), n);
}

std::string CutText(std::span<const uint8_t> field) {
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

}  // namespace

std::array<uint8_t, kStreamLoginBytes> EncodeStreamLogin(std::string_view user, std::string_view password) {
    std::array<uint8_t, kStreamLoginBytes> f{};
    f[0] = kStreamLoginCode;
    f[1] = kStreamLoginSubcode;
    PutU16(f, 2, kStreamLoginIndex);
    PutU16(f, 4, static_cast<uint16_t>(kStreamLoginBytes));
    PutCutText(std::span(f).subspan(6, kStreamLoginTextBytes), user);
    PutCutText(std::span(f).subspan(18, kStreamLoginTextBytes), password);
    return f;
}

std::optional<StreamLogin> DecodeStreamLogin(std::span<const uint8_t> frame) {
    // Rejects short frames, a wrong code or subcode, or a declared length other than 30; the index
    // in bytes 2 and 3 is not checked.
    if (frame.size() < kStreamLoginBytes || frame[0] != kStreamLoginCode || frame[1] != kStreamLoginSubcode ||
        GetU16(frame, 4) != kStreamLoginBytes)
        return std::nullopt;
    return StreamLogin{CutText(frame.subspan(6, kStreamLoginTextBytes)),
                       CutText(frame.subspan(18, kStreamLoginTextBytes))};
}

std::array<uint8_t, kStreamInfoRequestBytes> EncodeStreamInfoRequest(uint8_t streamIndex) {
    std::array<uint8_t, kStreamInfoRequestBytes> r{};
    r[8] = streamIndex;
    return r;
}

StreamInfo DecodeStreamInfo(std::span<const uint8_t, kStreamInfoReplyBytes> reply) {
    StreamInfo i;
    // Only the u16s at 8 and 12 and the single bytes 26 to 28 are read; every other reply byte is
    // ignored.
    i.width = GetU16(reply, 8);
    i.height = GetU16(reply, 12);
    i.videoCodec = reply[26];
    i.audioFormat = reply[27];
    i.audioCodec = reply[28];
    return i;
}

std::array<uint8_t, kStreamInfoReplyBytes> EncodeStreamInfo(const StreamInfo& info) {
    std::array<uint8_t, kStreamInfoReplyBytes> r{};
    PutU16(r, 8, static_cast<uint16_t>(info.width));
    PutU16(r, 12, static_cast<uint16_t>(info.height));
    r[26] = static_cast<uint8_t>(info.videoCodec);
    r[27] = static_cast<uint8_t>(info.audioFormat);
    r[28] = static_cast<uint8_t>(info.audioCodec);
    return r;
}

MediaPacketHeader DecodeMediaHeader(std::span<const uint8_t, kMediaHeaderBytes> bytes) {
    // Byte 1 and bytes 10 to 17 are ignored here and left zero by EncodeMediaHeader.
    return MediaPacketHeader{bytes[0], GetU32(bytes, 2), GetU32(bytes, 6)};
}

std::array<uint8_t, kMediaHeaderBytes> EncodeMediaHeader(const MediaPacketHeader& h) {
    std::array<uint8_t, kMediaHeaderBytes> b{};
    b[0] = h.kind;
    PutU32(b, 2, h.timestamp);
    PutU32(b, 6, h.length);
    return b;
}

std::array<uint8_t, kRebootFrameBytes> RebootFrame() { return {130, 0, 0, 0, 6, 0}; }

std::string FormatStreamCaption(std::string_view address, int streamIndex, const StreamInfo& info) {
    const size_t dot = address.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const std::string octet(address.substr(dot + 1));
    const bool h265 = IsH265CodecByte(info.videoCodec);
    // Any codec byte other than µ-law is captioned as A-law.
    const char* audio = info.audioCodec == kAudioCodecMuLaw ? "G711U" : "G711A";
    char buf[128];
    // The main stream (index 0) shows size and audio codec; any other index shows only the octet
    // and video codec.
    if (streamIndex == 0)
        std::snprintf(buf, sizeof buf, h265 ? "IP : %s - %d x %d - H265 - %s" : "IP : %s - %d x %d - H264 - %s",
                      octet.c_str(), info.width, info.height, audio);
    else
        std::snprintf(buf, sizeof buf, h265 ? "IP : %s - H265" : "IP : %s - H264", octet.c_str());
    return buf;
}

}  // namespace lp
