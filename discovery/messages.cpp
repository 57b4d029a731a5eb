// Encoding and decoding of the multicast discovery messages. Every field is written and read with
// explicit little-endian helpers; decoders read only from the Datagram's own zero-padded buffer.
#include "discovery/messages.h"

#include "platform/wire_le.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace lp {
namespace {

constexpr size_t kSubHeaderSize = 6;
constexpr size_t kCredentialFieldSize = 12;
constexpr size_t kMaxNameChars = 63;

// A zeroed message of `length` bytes with its header filled in.
std::vector<uint8_t> NewMessage(MsgCode code, uint8_t filter, uint16_t target, size_t length) {
    // Zero-filled, so every field that is not written below, and any terminator after shorter
    // text, reads as 0.
    std::vector<uint8_t> m(length, 0);
    m[0] = static_cast<uint8_t>(code);
    m[1] = filter;
    // The target occupies bytes 2–3, and the message's total length, header included, occupies
    // bytes 4–5.
    PutU16(m, 2, target);
    PutU16(m, 4, static_cast<uint16_t>(length));
    return m;
}

void PutSubHeader(std::span<uint8_t> out, uint32_t token, size_t data_size) {
    PutU32(out, kMulticastHeaderSize, token);
    // The length counts the 6-byte sub-header plus its data, so a sub-header with no data carries
    // 6.
    PutU16(out, kMulticastHeaderSize + 4, static_cast<uint16_t>(kSubHeaderSize + data_size));
}

void PutField(std::span<uint8_t> out, size_t offset, size_t width, std::string_view text) {
    size_t n = std::min(width, text.size());
    // Text longer than width is cut off; text exactly width long fills the field with no zero
    // after it.
    std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::array<uint8_t, kNetParamsSize> EncodeNetParams(const NetParams& p) {
    std::array<uint8_t, kNetParamsSize> b{};
    std::copy(p.ip.begin(), p.ip.end(), b.begin());
    std::copy(p.mask.begin(), p.mask.end(), b.begin() + 4);
    std::copy(p.gateway.begin(), p.gateway.end(), b.begin() + 8);
    std::copy(p.dns.begin(), p.dns.end(), b.begin() + 12);
    // Bytes 18–19 and 28 onwards are never written and stay zero.
    PutU16(b, 16, p.http_port);
    PutU32(b, 20, p.dhcp);
    PutU32(b, 24, p.command_port);
    return b;
}

NetParams DecodeNetParams(std::span<const uint8_t, kNetParamsSize> b) {
    NetParams p;
    std::copy_n(b.begin(), 4, p.ip.begin());
    std::copy_n(b.begin() + 4, 4, p.mask.begin());
    std::copy_n(b.begin() + 8, 4, p.gateway.begin());
    std::copy_n(b.begin() + 12, 4, p.dns.begin());
    p.http_port = GetU16(b, 16);
    p.dhcp = GetU32(b, 20);
    p.command_port = GetU32(b, 24);
    return p;
}

uint16_t TargetOf(std::string_view ip) {
    std::array<unsigned, 4> octets{};
    const char* p = ip.data();
    const char* end = ip.data() + ip.size();
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return 0;
            ++p;
        }
        // Plain decimal octets only: no sign, no leading spaces, at most three digits.
        if (p == end || *p < '0' || *p > '9') return 0;
        const char* digits_end = p;
        while (digits_end != end && *digits_end >= '0' && *digits_end <= '9') ++digits_end;
        // Limiting to three digits rejects forms like "0001" and keeps from_chars far from
        // overflow; 999 is then caught by the > 255 test.
        if (digits_end - p > 3) return 0;
        auto [next, ec] = std::from_chars(p, digits_end, octets[i]);
        if (ec != std::errc() || octets[i] > 255) return 0;
        p = next;
    }
    if (p != end) return 0;
    return static_cast<uint16_t>(octets[2] | (octets[3] << 8));
}

// --- requests ---

std::vector<uint8_t> EncodeSearchRequest() {
    return NewMessage(MsgCode::SearchRequest, 0, 0, kMulticastHeaderSize);
}

std::vector<uint8_t> EncodeIdentifyRequest(uint16_t target) {
    return NewMessage(MsgCode::IdentifyRequest, 0, target, kMulticastHeaderSize);
}

std::vector<uint8_t> EncodeCredentialCheck(uint16_t target, std::string_view user, std::string_view password) {
    // The user and password occupy two 12-byte fields directly after the header, each cut to 12
    // characters.
    auto m = NewMessage(MsgCode::CredentialCheck, 0, target, kMulticastHeaderSize + 2 * kCredentialFieldSize);
    PutField(m, kMulticastHeaderSize, kCredentialFieldSize, user);
    PutField(m, kMulticastHeaderSize + kCredentialFieldSize, kCredentialFieldSize, password);
    return m;
}

std::vector<uint8_t> EncodeGetNetParams(uint16_t target, std::optional<uint32_t> token) {
    // Without a token the message is the bare header; with one, a sub-header with a data length of
    // 0 follows.
    if (!token) return NewMessage(MsgCode::GetNetParams, 0, target, kMulticastHeaderSize);
    auto m = NewMessage(MsgCode::GetNetParams, 0, target, kMulticastHeaderSize + kSubHeaderSize);
    PutSubHeader(m, *token, 0);
    return m;
}

std::vector<uint8_t> EncodeSetNetParams(uint16_t target, std::optional<uint32_t> token, const NetParams& p) {
    // The sub-header, when present, pushes the parameter block 6 bytes further on.
    size_t data_at = kMulticastHeaderSize + (token ? kSubHeaderSize : 0);
    auto m = NewMessage(MsgCode::SetNetParams, 0, target, data_at + kNetParamsSize);
    if (token) PutSubHeader(m, *token, kNetParamsSize);
    auto block = EncodeNetParams(p);
    std::copy(block.begin(), block.end(), m.begin() + static_cast<std::ptrdiff_t>(data_at));
    return m;
}

std::vector<uint8_t> EncodeMacConflictNotice(MsgCode code, uint16_t target) {
    // Any other code yields an empty vector instead of a message.
    if (code != MsgCode::MacConflictNotice1 && code != MsgCode::MacConflictNotice2) return {};
    return NewMessage(code, 0, target, kMulticastHeaderSize + 4);
}

// --- replies ---

std::vector<uint8_t> EncodeSearchReply(uint16_t type, std::string_view name, uint8_t filter) {
    // The name with its terminator must fit in one datagram.
    size_t n = std::min(name.size(), kMaxDatagram - kMulticastHeaderSize - 1);
    // The length includes one extra byte that stays zero and ends the name; the reply's type
    // travels in the header's target slot.
    auto m = NewMessage(MsgCode::SearchReply, filter, type, kMulticastHeaderSize + n + 1);
    PutField(m, kMulticastHeaderSize, n, name);
    return m;
}

std::vector<uint8_t> EncodeIdentifyReply(uint32_t token, uint8_t filter) {
    auto m = NewMessage(MsgCode::IdentifyReply, filter, 0, kMulticastHeaderSize + 4);
    PutU32(m, kMulticastHeaderSize, token);
    return m;
}

std::vector<uint8_t> EncodeNetParamsReply(const NetParams& p, bool with_subheader, uint32_t token,
                                          uint8_t filter) {
    size_t data_at = kMulticastHeaderSize + (with_subheader ? kSubHeaderSize : 0);
    auto m = NewMessage(MsgCode::NetParamsReply, filter, 0, data_at + kNetParamsSize);
    if (with_subheader) PutSubHeader(m, token, kNetParamsSize);
    auto block = EncodeNetParams(p);
    std::copy(block.begin(), block.end(), m.begin() + static_cast<std::ptrdiff_t>(data_at));
    return m;
}

std::vector<uint8_t> EncodeCredentialReply(bool accepted, uint8_t filter) {
    auto m = NewMessage(MsgCode::CredentialReply, filter, 0, kMulticastHeaderSize + 1);
    m[kMulticastHeaderSize] = accepted ? 1 : 0;
    return m;
}

std::vector<uint8_t> EncodeModelVariantReply(uint32_t value, uint8_t filter) {
    auto m = NewMessage(MsgCode::ModelVariantReply, filter, 0, kMulticastHeaderSize + 4);
    PutU32(m, kMulticastHeaderSize, value);
    return m;
}

// --- decoding ---

Datagram::Datagram(std::span<const uint8_t> bytes) {
    // Anything beyond kMaxDatagram bytes is dropped.
    size_ = std::min(bytes.size(), kMaxDatagram);
    std::copy_n(bytes.begin(), size_, buf_.begin());
}

MulticastHeader Datagram::header() const {
    return MulticastHeader{u8(0), u8(1), u16(2), u16(4)};
}

uint8_t Datagram::u8(size_t offset) const {
    // Offsets past the buffer read as 0, so decoders given short or malformed datagrams see zero
    // fields instead of failing.
    return offset < buf_.size() ? buf_[offset] : 0;
}

namespace {

// Byte i of a field at offset; offsets near SIZE_MAX must not wrap around to the start of the buffer.
uint8_t FieldByte(const Datagram& d, size_t offset, size_t i) {
    // For example, offset SIZE_MAX with i = 1 would wrap to byte 0; it yields 0 instead.
    return offset <= SIZE_MAX - i ? d.u8(offset + i) : 0;
}

}  // namespace

uint16_t Datagram::u16(size_t offset) const {
    return static_cast<uint16_t>(FieldByte(*this, offset, 0) | (FieldByte(*this, offset, 1) << 8));
}

uint32_t Datagram::u32(size_t offset) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(FieldByte(*this, offset, i)) << (8 * i);
    return v;
}

std::string Datagram::text(size_t offset, size_t max_chars) const {
    std::string s;
    if (offset >= buf_.size()) return s;
    // Stops at max_chars, at the end of the buffer or at the first zero byte, whichever comes
    // first.
    size_t limit = std::min(max_chars, buf_.size() - offset);
    for (size_t i = 0; i < limit && buf_[offset + i] != 0; ++i) s.push_back(static_cast<char>(buf_[offset + i]));
    return s;
}

SearchReplyInfo DecodeSearchReply(const Datagram& d) {
    // The device type is read from the header's target slot; the name is capped at 63 characters.
    return SearchReplyInfo{d.u16(2), d.text(kMulticastHeaderSize, kMaxNameChars)};
}

uint32_t DecodeIdentifyReply(const Datagram& d) {
    return d.u32(kMulticastHeaderSize);
}

namespace {

NetParams BlockAt(const Datagram& d, size_t offset) {
    std::array<uint8_t, kNetParamsSize> b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = FieldByte(d, offset, i);
    return DecodeNetParams(b);
}

}  // namespace

NetParams DecodeNetParamsReply(const Datagram& d) {
    // Replies whose declared length is below 35 are read with the block right after the header;
    // all others are read with it after the 6-byte sub-header.
    size_t at = d.header().length < 35 ? kMulticastHeaderSize : kMulticastHeaderSize + kSubHeaderSize;
    return BlockAt(d, at);
}

bool DecodeCredentialReply(const Datagram& d) {
    return d.u8(kMulticastHeaderSize) == 1;
}

uint32_t DecodeModelVariantReply(const Datagram& d) {
    return d.u32(kMulticastHeaderSize);
}

bool HasTokenSubHeader(const Datagram& d) {
    MulticastHeader h = d.header();
    switch (static_cast<MsgCode>(h.code)) {
        case MsgCode::GetNetParams:
            // Decided only by the declared length in the header, not by how many bytes actually
            // arrived.
            return h.length >= kMulticastHeaderSize + kSubHeaderSize;
        case MsgCode::SetNetParams:
            return h.length >= kMulticastHeaderSize + kSubHeaderSize + kNetParamsSize;
        default:
            return false;
    }
}

TokenSubHeader DecodeTokenSubHeader(const Datagram& d) {
    return TokenSubHeader{d.u32(kMulticastHeaderSize), d.u16(kMulticastHeaderSize + 4)};
}

NetParams DecodeSetNetParams(const Datagram& d) {
    // Uses the same length rule as HasTokenSubHeader, so a SetNetParams whose declared length is
    // too short for sub-header plus block is read as having no sub-header.
    return BlockAt(d, HasTokenSubHeader(d) ? kMulticastHeaderSize + kSubHeaderSize : kMulticastHeaderSize);
}

Credentials DecodeCredentialCheck(const Datagram& d) {
    // Each text stops at a zero byte or at 12 characters, so a field filled to all 12 bytes still
    // decodes completely.
    return Credentials{d.text(kMulticastHeaderSize, kCredentialFieldSize),
                       d.text(kMulticastHeaderSize + kCredentialFieldSize, kCredentialFieldSize)};
}

}  // namespace lp
