// The main window's network-identity operations: the network settings window's camera and its
// outcome ("网络设置" / "网络配置"), and the automatic IP reassignment behind button 1081 with its two
// workers. Owned by LanProbeCore; the window and lanprobe-cli drive it.
#pragma once

#include "app/core_record.h"
#include "app/operator_port.h"
#include "discovery/ip_reassign.h"
#include "discovery/net_settings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lp {

class LanProbeCore;

class NetIdentity {
public:
    static constexpr const char* kReassignQuestion = "确定要重新分配所有摄像机的 IP地址？";

    NetIdentity(LanProbeCore& core, OperatorPort& port, std::function<bool(std::stop_token, int)> pause,
                std::function<int64_t()> now_ms);

    NetSettings& net_settings() { return net_settings_; }
    IpReassigner& reassigner() { return reassigner_; }

    // Opening the network settings: the selected camera, or the message and none when nothing is
    // selected (none without a message when the row has gone).
    std::optional<NetSetTarget> SelectedTarget();
    // The message of an outcome as the window shows it.
    std::string Message(NetSetOutcome outcome) const;
    // After a block was sent: the camera's video stops and its row leaves the list.
    void Applied(const std::string& ip);

    // Button "重新分配 IP地址". False when nothing was started (empty search list, or No).
    bool OnReassignIpButton();
    void IdentifyWorker(std::stop_token st);
    void ReassignWorker(std::stop_token st);
    // Waits for the end of the next (or a finished, not yet collected) reassignment: the final search was sent.
    std::optional<std::vector<Reassignment>> WaitReassigned(std::chrono::milliseconds timeout);

private:
    LanProbeCore& core_;
    OperatorPort& port_;
    NetSettings net_settings_;
    IpReassigner reassigner_;
    std::mutex done_mu_;
    std::condition_variable done_cv_;
    std::optional<std::vector<Reassignment>> done_;
    std::atomic<uint64_t> ticket_{0};  // the running reassignment's entry
    MacsByAddress reassign_macs_;  // the list's MACs when the reassignment was asked for
};

}  // namespace lp
