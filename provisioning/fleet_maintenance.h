// The maintenance commands of the fleet: reboot, SD card capacity, SD card format and alarm voice,
// for one camera or for every row of the device list. Plain sockets and frames; the main window's
// handlers (questions, messages, buttons) are in app/fleet_commands.h.
#pragma once

#include "command/command_socket.h"
#include "command/fleet_runner.h"
#include "platform/socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

inline constexpr uint8_t kCodeReboot = 0x82;
inline constexpr uint8_t kCodeGetSdInfo = 0x7F;
inline constexpr uint8_t kCodeFormatSd = 0xCF;
inline constexpr uint8_t kCodeSetAlarmVoice = 0x06;

inline constexpr int kFleetConnectWaitMs = 3000;  // wait for the connection
inline constexpr int kFleetIoTimeoutMs = 4000;    // send and receive time-out while connecting
inline constexpr int kSdAnswerTimeoutMs = 3000;   // both time-outs of the SD check once connected
inline constexpr int kFleetHoldMs = 2000;         // connections stay open this long after the last send
inline constexpr int kFormatOneWaitMs = 3000;     // single format: wait before closing
inline constexpr int kAlarmOneWaitMs = 2000;      // single alarm voice: wait before closing
inline constexpr size_t kSdPayloadMax = 1018;     // a larger SD answer counts as none
inline constexpr size_t kFleetHostChars = 63;

// The connect procedure of the fleet commands: the address text cut to 63 characters (no minimum),
// send and receive time-outs 4000 ms, 3 s for the connection. Invalid on any failure.
Socket ConnectFleetSocket(std::string_view ip, uint16_t port);

// Request frames (subcode 0, index 0).
std::vector<uint8_t> GetSdInfoFrame();             // 7F 00 00 00 06 00
std::vector<uint8_t> FormatSdFrame();              // CF 00 00 00 07 00 00
std::vector<uint8_t> AlarmVoiceFrame(uint32_t on); // 06 00 00 00 0A 00 + u32
std::vector<uint8_t> RebootFrameBytes();           // 82 00 00 00 06 00

// Reads the answer of GetSdInfo and makes the "SD卡信息" text ("8192 M / 32768 M": second value,
// then first). nullopt when no whole answer arrived, its payload is larger than 1018 bytes or too
// short to hold both values.
std::optional<std::string> ReadSdInfoText(const Socket& s);

enum class FleetOutcome {
    kNotTried,     // stopped before its turn
    kUnreachable,  // no connection
    kSendFailed,
    kNoAnswer,     // SD check: no usable answer
    kSent,         // the command went out (no answer is read for it)
    kAnswered,     // SD check: the cell was filled
};
const char* FleetOutcomeText(FleetOutcome o);

// One command sent to every address of a list.
struct FleetRun {
    std::vector<std::string> ips;  // in row order
    std::vector<uint8_t> frame;    // the request every camera gets
    bool read_sd = false;          // SD check: 3000 ms time-outs, read the answer
    uint16_t port = kCommandPort;
    size_t limit = kFleetConcurrency;  // cameras in contact at once (1: one after another)
    int hold_ms = kFleetHoldMs;
    // Called with each SD text as it arrives (from a worker thread).
    std::function<void(size_t row, const std::string& text)> on_answer;
    // Called once every camera has had its turn, before the hold.
    std::function<void()> after_sends;
    // Waits ms unless stopped (false when stopped); empty: a real wait.
    std::function<bool(std::stop_token, int ms)> pause;
};

// Contacts every address (at most `limit` at once), keeps each connection in a table with one entry
// per row, and closes them all together hold_ms after the last send. The table grows with the list,
// so any number of rows fits; the process's descriptor limit is raised to its hard limit when the
// list needs more. Stopping skips the rows not yet started, wakes the ones waiting for an answer and
// closes at once. Returns one outcome per row.
std::vector<FleetOutcome> RunFleetCommand(const FleetRun& run, std::stop_token stop = {});

// Sends one frame on a fresh fleet connection, waits wait_ms (unless stopped) and closes. False when
// no connection could be made; the send's result is not judged, as the camera answers nothing.
bool SendAndLinger(const std::string& ip, uint16_t port, std::span<const uint8_t> frame, int wait_ms,
                   const std::function<bool(std::stop_token, int)>& pause, std::stop_token stop = {});

// Raises the soft limit of open descriptors towards the hard limit so that `wanted` more fit.
void EnsureDescriptorRoom(size_t wanted);

}  // namespace lp
