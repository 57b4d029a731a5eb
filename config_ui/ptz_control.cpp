/*
 * Drives a camera's PTZ over one command socket, plus a local list of preset names. Each operation
 * checks the connection and validates its edit text with CheckNumber-based checks. It then updates
 * the local rows and calls Send, which encodes a PtzAction payload of action number and parameter
 * text and sends it one or two times. Presets are read with GetPresets. The process-wide S flag is
 * toggled by the S button and picks the stop code sent on release.
 */
#include "config_ui/ptz_control.h"

#include "command/command_catalogue.h"
#include "command/command_socket.h"

#include <algorithm>
#include <atomic>

namespace lp {

namespace {

// Atomic so any thread may read or toggle it; being namespace-level, it outlives every PtzControl.
std::atomic<bool> g_s_flag{false};

constexpr const char* kNotConnected = "no connection to the camera";

// Digits only, at most max_chars of them, value in one of the ranges.
PtzCheck CheckNumber(std::string_view text, size_t max_chars, std::initializer_list<std::pair<int, int>> ranges,
                     const char* ranges_text) {
    // Checks run in order: empty, too long, non-digit, range. Nine digits at most still fit a
    // long. For presets "150" passes via 100-255, while "65" fails with "out of range".
    if (text.empty()) return {std::string("enter a number: ") + ranges_text};
    if (text.size() > max_chars) return {"at most " + std::to_string(max_chars) + " digits: " + ranges_text};
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {std::string("digits only: ") + ranges_text};
    long n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    for (auto [lo, hi] : ranges)
        if (n >= lo && n <= hi) return {};
    return {std::string("out of range: ") + ranges_text};
}

}  // namespace

PtzCheck CheckPresetNumber(std::string_view text) {
    return CheckNumber(text, kPresetEditChars, {{1, 64}, {100, 255}}, "1-64 or 100-255");
}
PtzCheck CheckCruiseTime(std::string_view text) {
    return CheckNumber(text, kCruiseEditChars, {{1, 60}, {100, 6000}}, "1-60 or 100-6000");
}
PtzCheck CheckFunctionPreset(std::string_view text) {
    return CheckNumber(text, kFunctionEditChars, {{1, 255}}, "1-255");
}

std::vector<std::string> PresetRows(const PresetList& presets) {
    std::vector<std::string> rows;
    for (const std::string& n : presets.names)
        if (!n.empty()) rows.push_back(n);
    return rows;
}

bool PtzSFlag() { return g_s_flag; }
void SetPtzSFlag(bool on) { g_s_flag = on; }

bool PtzControl::Connect(std::string_view ip, uint16_t port) {
    Close();
    ConnectOptions opt;
    opt.interrupt = &interrupt_;
    conn_ = ConnectCommandSocket(ip, port, opt);
    // Attached while open, so Interrupt can cut any wait on it short.
    if (conn_ && !interrupt_.Attach(conn_.fd())) CloseCommandSocket(conn_);
    return conn_.valid();
}

void PtzControl::Close() {
    // Detached before closing so the interrupt no longer refers to the handle.
    interrupt_.Detach(conn_.fd());
    CloseCommandSocket(conn_);
}

std::string PtzControl::Send(uint32_t action, std::string_view param, int copies) {
    if (!conn_) return kNotConnected;
    const auto payload = Encode(PtzActionPayload{action, std::string(param)});
    const uint8_t code = FindCommand("PtzAction")->code;
    // Sends stop at the first failure, so with two copies a failed second send still reports
    // failure after one went out.
    for (int i = 0; i < copies; ++i)
        if (!SendCommand(conn_, code, 0, payload)) return "the camera did not take the command";
    return {};
}

std::optional<PresetList> PtzControl::QueryPresets() {
    const CommandInfo& c = *FindCommand("GetPresets");
    // No connection check here; every caller checks conn_ first.
    Reply r = QueryReply(conn_, c.code, 0, {}, ReplyFrameLimit(c));
    PresetList list;
    if (!r.ok() || !Decode(r.payload, list)) return std::nullopt;
    return list;
}

std::optional<std::string> PtzControl::QueryCruiseTime() {
    if (!conn_) return std::nullopt;
    const CommandInfo& c = *FindCommand("GetCruiseTime");
    // The request body is zero bytes filling the catalogue's request length minus the frame
    // header.
    const std::vector<uint8_t> zeros(c.request_length - kFrameHeaderSize, 0);
    Reply r = QueryReply(conn_, c.code, 0, zeros, ReplyFrameLimit(c));
    if (!r.ok()) return std::nullopt;
    return DecodeText(r.payload);
}

std::string PtzControl::Press(int action) {
    // Nothing is sent on this press; Release reads the flag to choose 13 or 10.
    if (action < 0) {  // "S": toggles the flag; its release sends 13 or 10
        if (!conn_) return kNotConnected;
        SetPtzSFlag(!PtzSFlag());
        return {};
    }
    return Send(static_cast<uint32_t>(action), {}, 1);
}

std::string PtzControl::Release() { return Send(PtzSFlag() ? kPtzStopS : kPtzStop, {}, 1); }

std::string PtzControl::RefreshPresets() {
    // The rows are cleared before the connection check, so a failed refresh leaves the list empty.
    rows_.clear();
    if (!conn_) return kNotConnected;
    auto list = QueryPresets();
    if (!list) return "the camera did not send its presets";
    rows_ = PresetRows(*list);
    return {};
}

std::string PtzControl::AddPreset(std::string_view text) {
    if (!conn_) return kNotConnected;
    // Format errors are rejected before the camera round trip. Empty text passes this first test,
    // skips the duplicate test and then gets "enter a number" from the range check.
    if (text.size() > kPresetEditChars ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return CheckPresetNumber(text).reason;
    auto list = QueryPresets();
    if (!list) return "the camera did not send its presets";
    if (std::find(list->names.begin(), list->names.end(), text) != list->names.end() && !text.empty())
        return "preset " + std::string(text) + " exists already";
    if (PtzCheck range = CheckPresetNumber(text); !range) return range.reason;
    // At most 16 rows; the row is added before the frame is sent.
    if (rows_.size() >= kMaxPresetRows) return "the list is full (16 presets)";
    rows_.emplace_back(text);
    return Send(kPtzAddPreset, text, 1);
}

std::string PtzControl::DeletePreset(std::string_view name) {
    if (!conn_) return kNotConnected;
    if (name.empty()) return "select a preset first";
    // Only the local rows are consulted, not the camera's list.
    auto it = std::find(rows_.begin(), rows_.end(), name);
    if (it == rows_.end()) return "preset " + std::string(name) + " is not on the list";
    rows_.erase(it);
    return Send(kPtzDeletePreset, name, 1);
}

std::string PtzControl::GotoPreset(std::string_view name) {
    if (!conn_) return kNotConnected;
    if (name.empty()) return "select a preset first";
    if (std::find(rows_.begin(), rows_.end(), name) == rows_.end())
        return "preset " + std::string(name) + " is not on the list";
    return Send(kPtzGotoPreset, name, 1);
}

std::string PtzControl::CruiseOn() { return Send(kPtzCruiseOn, {}, 2); }
std::string PtzControl::CruiseOff() { return Send(kPtzCruiseOff, {}, 1); }

std::string PtzControl::SetCruiseTime(std::string_view text) {
    if (!conn_) return kNotConnected;
    if (PtzCheck c = CheckCruiseTime(text); !c) return c.reason;
    return Send(kPtzCruiseTime, text, 2);
}

std::string PtzControl::CallFunctionPreset(std::string_view text) {
    if (!conn_) return kNotConnected;
    if (PtzCheck c = CheckFunctionPreset(text); !c) return c.reason;
    return Send(kPtzFunctionPreset, text, 2);
}

}  // namespace lp
