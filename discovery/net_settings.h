// The network settings of one camera, without a window: read its network block, check what the
// operator entered (subnet, the PC's own addresses, user name and password) and send the new block.
// Every step that waits for a camera blocks for at most its fixed time and ends early when the
// reply is there; callers with a window run them on a worker.
#pragma once

#include "discovery/device_record.h"
#include "discovery/discovery_state.h"
#include "discovery/messages.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace lp {

// Sends one datagram to the group on a socket (the socket may be null in tests).
using DatagramSender = std::function<bool(const std::shared_ptr<MulticastSocket>&, std::span<const uint8_t>)>;
DatagramSender GroupSender();

// The camera the window is open for: the interface it answered on, its address, its token (0 for list rows).
struct NetSetTarget {
    std::shared_ptr<MulticastSocket> socket;
    std::string ip;
    uint32_t token = 0;
};

// What the operator entered.
struct NetSetForm {
    std::array<uint8_t, 4> ip{}, mask{}, gateway{}, dns{};
    std::string http_port;  // the read-only port field, sent back as shown
    std::string user = "admin";
    std::string password;
};

enum class NetSetOutcome {
    kSent,            // the block went to the camera
    kSubnetMismatch,  // IP and gateway in different subnets
    kNetworkAddress,  // the new IP is its subnet's network address (host part all zeros)
    kBroadcastAddress,  // the new IP is its subnet's broadcast address (host part all ones)
    kPcAddress,       // the new IP is one of the PC's
    kBadCredentials,  // the camera refused the user name or password, or did not answer
    kUnchanged,       // the block equals the one read
    kNotRead,         // no block was ever read from the camera: nothing may be sent
};

struct NetSetResult {
    NetSetOutcome outcome = NetSetOutcome::kNotRead;
    NetParams block;         // what was (or would have been) sent
    bool send_ok = false;    // kSent: whether the datagram left
};

inline constexpr const char* kNetSelectFirstText = "请先选择要设置的摄像机！";
inline constexpr const char* kNetSubnetText = "ip地址与网关不在一个网段! 请检查!";
inline constexpr const char* kNetNetworkAddressText = "IP地址是所在子网的网络地址，不能分配给摄像机，请重新设置！";
inline constexpr const char* kNetBroadcastAddressText = "IP地址是所在子网的广播地址，不能分配给摄像机，请重新设置！";
inline constexpr const char* kNetPcAddressText = "设置的IP地址与电脑相同，请重新设置！";
inline constexpr const char* kNetUnchangedText = "网络设置未改变";
// The camera did not send its network block: the window is not opened with invented values.
inline constexpr const char* kNetNotReadText = "未收到摄像机的网络参数，请重新搜索后再试！";
// Several listed cameras answer at this address: a block sent to it would move all of them.
inline constexpr const char* kNetSharedAddressFormat =
    "有多台摄像机使用IP地址 %s，不能单独设置，请用“重新分配 IP地址”解决IP地址冲突！";
inline constexpr const char* kNetNoteText = "*  不能用于修改存在IP冲突的2016年之前老款摄像机";

// The message of an outcome; empty for kSent. password_error is the caption table's text.
std::string NetSetMessage(NetSetOutcome outcome, const std::string& password_error);

// Dotted text of four octets ("%u.%u.%u.%u").
std::string DottedOctets(const std::array<uint8_t, 4>& o);
// Dotted IPv4 text to octets; false when it is not one.
bool ParseOctets(const std::string& text, std::array<uint8_t, 4>& out);

class NetSettings {
public:
    static constexpr int kFetchWaitMs = 1000;
    static constexpr int kCredentialWaitMs = 300;

    NetSettings(DiscoveryState& state, std::function<bool(const std::string&)> is_pc_address,
                DatagramSender send = GroupSender());

    // Asks the camera for its block and waits up to 1 s for its reply. None when it did not answer.
    std::optional<NetParams> Fetch(const NetSetTarget& target);
    // The OK button: the checks in order, the credential check (waits up to 0.3 s), then the block.
    // current: the block read when the window was opened (none: nothing is ever sent).
    NetSetResult Apply(const NetSetTarget& target, const std::optional<NetParams>& current, const NetSetForm& form);

    // The message the operator is shown for an outcome, kept as the detail of a refusal's record.
    // Default: NetSetMessage without a password-error caption.
    void SetMessages(std::function<std::string(NetSetOutcome)> message) { message_ = std::move(message); }
    // Records a change refused before Apply ran (a field that is no address, several cameras at the
    // address): new_ip as entered, message as shown.
    static void RecordRefusal(const NetSetTarget& target, const std::string& new_ip, const std::string& message);

private:
    DiscoveryState& state_;
    std::function<bool(const std::string&)> is_pc_address_;
    DatagramSender send_;
    std::function<std::string(NetSetOutcome)> message_;
};

// The form the window shows for a block (user name "admin", empty password).
NetSetForm FormOf(const NetParams& p);

}  // namespace lp
