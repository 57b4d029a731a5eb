// Wire format of every multicast message (group 233.0.0.1, port 5250), both directions.
// Requests are built in zeroed buffers; replies are decoded from a received datagram. A datagram
// shorter than the fields its code uses reads as if the missing bytes were zero.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

constexpr const char* kDiscoveryGroup = "233.0.0.1";
constexpr uint16_t kDiscoveryPort = 5250;
constexpr size_t kMaxDatagram = 1024;
constexpr size_t kMulticastHeaderSize = 6;
constexpr size_t kNetParamsSize = 28;

enum class MsgCode : uint8_t {
    CredentialCheck = 0x00,
    SearchRequest = 0x0A,
    IdentifyRequest = 0x0B,
    GetNetParams = 0x63,
    SetNetParams = 0x6A,
    MacConflictNotice1 = 0x8F,
    MacConflictNotice2 = 0xFC,
    SearchReply = 100,
    IdentifyReply = 101,
    NetParamsReply = 180,
    CredentialReply = 181,
    ModelVariantReply = 187,
};

struct MulticastHeader {
    uint8_t code = 0;
    uint8_t filter = 0;
    uint16_t target = 0;  // requests: byte 2 = third octet, byte 3 = fourth octet of the target's IP
    uint16_t length = 0;  // whole message, header included
};

// The 28-byte network block; addresses are kept as their four octets in written order.
struct NetParams {
    std::array<uint8_t, 4> ip{};
    std::array<uint8_t, 4> mask{};
    std::array<uint8_t, 4> gateway{};
    std::array<uint8_t, 4> dns{};
    uint16_t http_port = 0;
    uint32_t dhcp = 0;
    uint32_t command_port = 0;

    bool operator==(const NetParams&) const = default;
};

std::array<uint8_t, kNetParamsSize> EncodeNetParams(const NetParams& p);
NetParams DecodeNetParams(std::span<const uint8_t, kNetParamsSize> bytes);

// The u16 `target` of a request to the camera at ip: third octet in the low byte, fourth in the high
// byte, so that on the wire byte 2 = third and byte 3 = fourth. 0 when ip is not dotted IPv4.
uint16_t TargetOf(std::string_view ip);

// --- requests (PC -> group) ---
std::vector<uint8_t> EncodeSearchRequest();
std::vector<uint8_t> EncodeIdentifyRequest(uint16_t target);
// user and password are cut to 12 bytes each (no terminator when 12 or longer).
std::vector<uint8_t> EncodeCredentialCheck(uint16_t target, std::string_view user, std::string_view password);
// With a token (nonzero or forced) the 6-byte token sub-header follows the header.
std::vector<uint8_t> EncodeGetNetParams(uint16_t target, std::optional<uint32_t> token);
std::vector<uint8_t> EncodeSetNetParams(uint16_t target, std::optional<uint32_t> token, const NetParams& p);
// code must be MacConflictNotice1 or MacConflictNotice2.
std::vector<uint8_t> EncodeMacConflictNotice(MsgCode code, uint16_t target);

// --- replies (camera -> group); the simulated cameras encode, the tool decodes ---
std::vector<uint8_t> EncodeSearchReply(uint16_t type, std::string_view name, uint8_t filter = 0);
std::vector<uint8_t> EncodeIdentifyReply(uint32_t token, uint8_t filter = 0);
// with_subheader: the 40-byte layout (echoed sub-header with `token`), else 34 bytes.
std::vector<uint8_t> EncodeNetParamsReply(const NetParams& p, bool with_subheader, uint32_t token = 0,
                                          uint8_t filter = 0);
std::vector<uint8_t> EncodeCredentialReply(bool accepted, uint8_t filter = 0);
std::vector<uint8_t> EncodeModelVariantReply(uint32_t value, uint8_t filter = 0);

// A received datagram, copied into a zeroed 1024-byte buffer (longer input is cut), so every field
// read below stays inside the buffer and missing bytes read as zero.
class Datagram {
public:
    explicit Datagram(std::span<const uint8_t> bytes);
    MulticastHeader header() const;
    uint8_t u8(size_t offset) const;
    uint16_t u16(size_t offset) const;
    uint32_t u32(size_t offset) const;
    // NUL-terminated text from offset, at most max_chars bytes (raw GBK bytes).
    std::string text(size_t offset, size_t max_chars) const;
    size_t size() const { return size_; }  // bytes received (at most 1024)

private:
    std::array<uint8_t, kMaxDatagram + 1> buf_{};  // one spare zero byte terminates any text
    size_t size_ = 0;
};

struct SearchReplyInfo { uint16_t type = 0; std::string name; };  // name: raw bytes, at most 63
SearchReplyInfo DecodeSearchReply(const Datagram& d);
uint32_t DecodeIdentifyReply(const Datagram& d);
// Block at 6..33 when `length` < 35, else at 12..39.
NetParams DecodeNetParamsReply(const Datagram& d);
bool DecodeCredentialReply(const Datagram& d);  // byte 6 == 1
uint32_t DecodeModelVariantReply(const Datagram& d);

// Request decoding, used by the simulated cameras.
struct TokenSubHeader { uint32_t token = 0; uint16_t sub_length = 0; };
// True when the request carries the token sub-header (GetNetParams of 12 bytes, SetNetParams of 40).
bool HasTokenSubHeader(const Datagram& d);
TokenSubHeader DecodeTokenSubHeader(const Datagram& d);
NetParams DecodeSetNetParams(const Datagram& d);  // block at 6 or at 12 after the sub-header
struct Credentials { std::string user, password; };
Credentials DecodeCredentialCheck(const Datagram& d);

}  // namespace lp
