// "重新分配MAC地址": refuses while two rows share an IP address, warns the cameras whose MAC text
// occurs again further down the list with the two multicast conflict notices, then gives every
// camera a new address from the server (mac_assign.h). Runs on a worker, never on the UI thread.
#pragma once

#include "discovery/device_registry.h"
#include "discovery/messages.h"
#include "provisioning/mac_assign.h"

#include <functional>
#include <string>
#include <vector>

namespace lp {

inline constexpr char kMacDuplicateIpText[] = "请先解决IP地址冲突，然后再解决MAC地址冲突！";
inline constexpr char kMacNoticeFailedFormat[] = "%s MAC重新分配失败";
inline constexpr int kMacNoticeGapMs = 60;
inline constexpr int kMacBetweenPassesMs = 1200;
inline constexpr int kMacBeforeServerMs = 2000;

// Rows that get the conflict notices: each row whose MAC text (exact, case counts) occurs again in a
// later row. Rows without a DeviceRecord (empty record IP) are skipped.
std::vector<size_t> MacNoticeRows(const std::vector<DeviceRow>& rows);

// Sends one notice to a row's camera; true when the datagram went out.
using MacNoticeSender = std::function<bool(const DeviceRow& row, MsgCode code)>;
bool SendMacNotice(const DeviceRow& row, MsgCode code);  // on the row's interface socket; false without one

struct MacReassignOptions {
    MacAssignOptions assign;  // its message and pause serve the whole command
    MacNoticeSender notice;   // empty: SendMacNotice
};

enum class MacReassignStatus { kEmpty, kDuplicateIp, kStopped, kRan };

struct MacReassignResult {
    MacReassignStatus status = MacReassignStatus::kEmpty;
    std::vector<DeviceRow> rows;  // the list as it was when the command started
    MacAssignResult assign;
};

MacReassignResult ReassignMacs(const DeviceRegistry& registry, const MacReassignOptions& options);

}  // namespace lp
