// Gives every camera of the device list a free MAC address from the server's `device` table.
//
// Rows are served in list order in batches of 100 (one batch when there are fewer). Per batch the
// free addresses are read with "select mac from device where useflag=0 limit c"; fewer than c means
// no camera of that batch is contacted. The batch's cameras are connected side by side (bounded),
// then served one by one in list order: an address is first claimed with a conditional update
// ("... set useflag=1 where mac=? and useflag=0") that only one station can win, checked by its
// affected rows; a lost claim moves on to the next free address (reading more when the batch's run
// out); the claimed address is then sent with AssignMac, and handed back (useflag=0) when the send
// fails. So the addresses marked used are exactly those that reached a camera, and no address goes
// to two cameras, however many stations share the server. A `mac` value that is not six hex pairs is
// skipped with a message and never sent. Every assignment is appended to a local record file.
#pragma once

#include "command/command_socket.h"
#include "provisioning/server_account.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace lp {

inline constexpr uint8_t kAssignMacCode = 0xFB;
inline constexpr size_t kMacBatchSize = 100;

inline constexpr char kMacConnectFailedText[] = "连接服务器数据库失败！";
inline constexpr char kMacSelectFailedText[] = "服务器数据库操作失败，请检查服务器！";
inline constexpr char kMacShortDataText[] = "获取服务器MAC地址出错，请检查服务器数据！";
inline constexpr char kMacUpdateFailedText[] = "更新服务器数据库失败，请检查服务器！";
inline constexpr char kMacAllFailedText[] = "重新分配MAC地址失败，请检测服务器!";
inline constexpr char kMacAllDoneText[] = "所有摄像机MAC地址已重新分配，请重新搜索验证！";
// Shown once at the end with the offending values (the first 20); their rows stay free and are never sent.
inline constexpr char kMacMalformedPrefix[] = "服务器MAC地址格式错误，已跳过：";
// Shown before the final message with the cameras that got no address (unreachable, send failed).
inline constexpr char kMacNotReachedPrefix[] = "以下摄像机未能分配MAC地址：";
inline constexpr char kMacRecordFailedPrefix[] = "无法写入MAC分配记录：";

// Rows in each batch of n cameras: {n} up to 100, else 100s with the remainder (or 100) last.
std::vector<size_t> MacBatchSizes(size_t n);

// The bytes of a `mac` value: six hex pairs (either case) with one ':' or '-' between pairs.
std::optional<std::array<uint8_t, 6>> ParseServerMac(std::string_view text);

// The connection to one camera for the assignment frame.
class MacChannel {
public:
    virtual ~MacChannel() = default;
    virtual bool Send(std::span<const uint8_t> mac) = 0;  // one AssignMac frame; true when it went out
};
// Opens a channel to the camera at ip; null when it cannot be reached.
using MacChannelOpener = std::function<std::unique_ptr<MacChannel>(const std::string& ip)>;
// The command port (5505) with the connection procedure's waits.
std::unique_ptr<MacChannel> OpenCommandPortChannel(const std::string& ip);

struct MacTarget {
    std::string ip;
    std::string old_mac;  // the row's MAC text, for the record
};

enum class MacOutcome { kNotServed, kAssigned, kUnreachable, kSendFailed };

struct MacAssignResult {
    std::vector<size_t> batch_limits;   // the limit of each batch's select, in order
    std::vector<MacOutcome> outcome;    // per target
    std::vector<std::string> new_mac;   // per target: the value sent (empty unless assigned)
    bool failed = false;                // a failure message was shown
};

struct MacAssignOptions {
    ServerAccount account;
    MacChannelOpener open;                             // empty: the command port
    std::function<void(const std::string&)> message;  // to the operator
    std::function<bool(int ms)> pause;                 // the 2-second wait per batch; false: stop
    std::string record_path;                           // local assignment record; empty: none
    std::string station;                               // station name written to the record
    size_t connect_concurrency = 32;
    std::stop_token stop;
};

MacAssignResult AssignMacsFromServer(const std::vector<MacTarget>& targets, const MacAssignOptions& options);

// Appends "time,station,camera ip,old mac,new mac" (with a header line when the file is new).
bool AppendMacRecord(const std::string& path, const std::string& station, const std::string& ip,
                     const std::string& old_mac, const std::string& new_mac);

}  // namespace lp
