// One simulated camera of a fleet: its entry of the fleet file, its network namespace and its frame log.
// Every service of a camera (discovery, command port, stream, upload) gets the same SimCamera.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace lp::sim {

// Appends one JSON object per line to the fleet's log file (or stderr when no file is given).
class SimLog {
public:
    explicit SimLog(const std::string& path = {});
    ~SimLog();
    void Write(const nlohmann::json& entry);

private:
    std::mutex mu_;
    std::FILE* file_ = nullptr;
};

struct SimCamera {
    std::string id;             // unique within the fleet, e.g. "cam03"
    std::string netns;          // namespace it lives in; empty: the caller's own (loopback tests)
    std::string iface = "eth0"; // its interface inside the namespace
    nlohmann::json entry;       // its whole fleet-file entry; each service reads its own keys
    SimLog* log = nullptr;

    std::mutex mu;              // guards ip, mac and any state a service changes
    std::string ip;             // current address (SetNetParams moves it)
    std::string mac;            // current MAC (AssignMac changes it)

    // Logs one frame: service "discovery" / "command" / ..., dir "rx" or "tx", bytes as hex.
    void LogFrame(std::string_view service, std::string_view dir, std::span<const uint8_t> bytes,
                  std::string_view note = {});
    // Logs a free-form event, e.g. {"event":"format_sd"}.
    void LogEvent(nlohmann::json event);
    // True when the fleet file lists this fault name in the camera's "faults" array.
    bool HasFault(std::string_view fault) const;
    // Runs a shell command inside the camera's namespace (ip addr/link changes); returns its exit status.
    int RunInNetns(const std::string& command) const;

    // The firmware version the command port reports; a firmware upload asks for a flash, which the
    // command port carries out (it restarts and reports the new version afterwards).
    std::string FirmwareVersion();
    void SetFirmwareVersion(std::string version);
    void RequestFlash(std::string version);
    std::string TakeFlash();  // the version waiting to be flashed, empty when none

private:
    std::string firmware_version_;  // guarded by mu
    std::string flash_pending_;     // guarded by mu
};

// Moves the calling thread into the named network namespace (empty: stay). Sockets created afterwards
// belong to that namespace for their whole life.
bool EnterNetns(const std::string& netns);

// Starts a thread that first enters cam's namespace, then runs body.
std::jthread StartInNetns(const SimCamera& cam, std::function<void(std::stop_token)> body);

}  // namespace lp::sim
