// The PTZ dialog's logic without a window: the action table of the press-and-hold buttons, the
// process-wide S flag, the checks of every edit, the preset list read from the camera, and the
// frames each control sends on the dialog's own command connection. The Qt dialog (qt/ptz_dlg.*)
// and `lanprobe-cli ptz` drive the same object.
#pragma once

#include "command/param_structs.h"
#include "platform/tcp.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

// Action numbers of the PtzAction frame.
enum PtzActionCode : uint32_t {
    kPtzUp = 0,
    kPtzDown = 1,
    kPtzLeft = 2,
    kPtzRight = 3,
    kPtzFocusFar = 4,   // focus "+"
    kPtzFocusNear = 5,  // focus "-"
    kPtzZoomOut = 6,    // zoom "-"
    kPtzZoomIn = 7,     // zoom "+"
    kPtzStop = 10,      // release, S flag clear
    kPtzStopS = 13,     // release, S flag set
    kPtzAddPreset = 19,
    kPtzDeletePreset = 20,
    kPtzGotoPreset = 21,
    kPtzCruiseOn = 23,
    kPtzCruiseOff = 24,
    kPtzCruiseTime = 27,
    kPtzFunctionPreset = 35,
};

// Control ids of the dialog.
enum PtzControlId : int {
    kPtzIdUp = 7572,
    kPtzIdDown = 7077,
    kPtzIdLeft = 7079,
    kPtzIdRight = 7575,
    kPtzIdFocusFar = 7075,
    kPtzIdFocusNear = 7570,
    kPtzIdZoomOut = 7073,
    kPtzIdZoomIn = 7566,
    kPtzIdS = 7564,
    kPtzIdPresetEdit = 7561,
    kPtzIdPresetList = 7578,
    kPtzIdDeletePreset = 7579,
    kPtzIdGetPresets = 7580,
    kPtzIdGotoPreset = 7581,
    kPtzIdAddPresetStatic = 7582,
    kPtzIdAddPreset = 7583,
    kPtzIdCruiseTimeEdit = 7584,
    kPtzIdCruiseOn = 7586,
    kPtzIdCruiseTimeStatic = 7587,
    kPtzIdCruiseTimeSet = 7588,
    kPtzIdNote = 7589,
    kPtzIdCruiseOff = 7590,
    kPtzIdNote2 = 7591,
    kPtzIdPicture = 7592,
    kPtzIdNote3 = 7595,
    kPtzIdFunctionStatic = 7596,
    kPtzIdFunctionEdit = 7597,
    kPtzIdFunctionGo = 7598,
    kPtzIdNote4 = 7599,
    kPtzIdNote5 = 7600,
    kPtzIdZoomStatic = 7416,
    kPtzIdFocusStatic = 7417,
};

struct PtzButton {
    int id;
    const char* caption;
    int action;  // -1: the S button, which only toggles the S flag
};

// The nine press-and-hold buttons.
inline constexpr PtzButton kPtzHoldButtons[] = {
    {kPtzIdUp, "U", kPtzUp},          {kPtzIdDown, "D", kPtzDown},
    {kPtzIdLeft, "L", kPtzLeft},      {kPtzIdRight, "R", kPtzRight},
    {kPtzIdFocusFar, "+", kPtzFocusFar}, {kPtzIdFocusNear, "-", kPtzFocusNear},
    {kPtzIdZoomOut, "-", kPtzZoomOut}, {kPtzIdZoomIn, "+", kPtzZoomIn},
    {kPtzIdS, "S", -1},
};

// Edit lengths the dialog reads.
inline constexpr size_t kPresetEditChars = 9;
inline constexpr size_t kCruiseEditChars = 7;
inline constexpr size_t kFunctionEditChars = 3;
inline constexpr size_t kMaxPresetRows = 16;

// Outcome of a check: empty reason when the input may be sent.
struct PtzCheck {
    std::string reason;
    explicit operator bool() const { return reason.empty(); }
};
PtzCheck CheckPresetNumber(std::string_view text);    // digits, 1-64 or 100-255
PtzCheck CheckCruiseTime(std::string_view text);      // digits, 1-60 or 100-6000
PtzCheck CheckFunctionPreset(std::string_view text);  // digits, 1-255

// Non-empty entries of a GetPresets reply, in entry order.
std::vector<std::string> PresetRows(const PresetList& presets);

// The S flag: clear at start-up, kept for the life of the process across openings of the dialog.
bool PtzSFlag();
void SetPtzSFlag(bool on);

// One PTZ session on a camera: its command connection and the preset list the dialog shows.
// Every operation does nothing without a connection. Operations return an empty text on success,
// else why nothing (or not everything) was sent, for the dialog's status line and the CLI.
class PtzControl {
public:
    PtzControl() = default;
    explicit PtzControl(Socket connection) : conn_(std::move(connection)) {}

    // Connects to the camera's command port (the usual command connection).
    bool Connect(std::string_view ip, uint16_t port);
    bool connected() const { return conn_.valid(); }
    void Close();
    // Any thread: ends a connect or an operation blocked on the connection (it then fails) and
    // refuses every later connect. Touches only the interrupt, never the handle the worker sets.
    void Interrupt() { interrupt_.Interrupt(); }

    // A press-and-hold button went down: sends its action (the S button sends nothing and toggles
    // the S flag).
    std::string Press(int action);
    // Any press-and-hold button came up: 13 when the S flag is set, else 10.
    std::string Release();

    // "获取预置点": empties the list and fills it from the camera.
    std::string RefreshPresets();
    // "添加预置点": the checks in order (digits, the camera's list, range, a full list), then the
    // new row and action 19. On success the caller empties the edit.
    std::string AddPreset(std::string_view text);
    // "删除预置点" / "调用预置点" on the preset whose name was selected (empty: none). A name no
    // longer on the list sends nothing.
    std::string DeletePreset(std::string_view name);
    std::string GotoPreset(std::string_view name);
    std::string CruiseOn();
    std::string CruiseOff();
    std::string SetCruiseTime(std::string_view text);
    std::string CallFunctionPreset(std::string_view text);
    // GetCruiseTime, for the cruise-time edit; nullopt when the camera did not answer.
    std::optional<std::string> QueryCruiseTime();

    const std::vector<std::string>& presets() const { return rows_; }

private:
    std::string Send(uint32_t action, std::string_view param, int copies);
    std::optional<PresetList> QueryPresets();

    SocketInterrupt interrupt_;
    Socket conn_;
    std::vector<std::string> rows_;
};

}  // namespace lp
