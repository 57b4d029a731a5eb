// What the parameter dialog shows for one camera, as plain values: list positions, check boxes,
// slider values and edit texts, the same whichever front end shows them. Loading fills it from the
// camera's replies in the firmware's order; the set builders turn it back into frames.
#pragma once

#include "command/param_structs.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

struct ParamValues {
    // Version and what the firmware line offers (see LoadPlan).
    std::string version;

    // "图像色彩/码流/帧率参数"
    ColourParams colour;          // sliders -5 ... +5
    int noise = 0;                // 0 ... noise_max
    int noise_max = 2;
    int scene_brightness = 0;     // list position 0 ... 4
    int main_bit_rate = 0;        // position: (position + 1) Mbit/s
    int main_frame_rate = 20;     // position: position + 5 fps
    int sub_bit_rate = 7;         // position in the sub-rate table (1024 Kbit/s)
    int sub_frame_rate = 20;

    // "图像夜视/效果参数"
    bool auto_mono = false, white_light = false, mirror = false, flip = false, wide_dynamic = false;
    bool night_boost = false, default_exposure = false;
    int analog_gain = 1, exposure_time = 1, exposure_comp = 1, night_sensitivity = 1;
    SceneMode scene;              // the hidden indoor/outdoor radios
    bool scene_radios_enabled = false;

    // "移动侦测/遮挡参数"
    int motion_sensitivity = 0;   // 0 ... 8
    bool function_list_enabled = true;
    bool cover_function = false;  // function list shows "Cover"
    DetectAreas motion_areas;     // as read (fractions); the dialog draws its own copy

    // "滤光片参数"
    IrCutParams ir_cut;           // mode 1 manual: "白天"/"黑夜" enabled

    // Resolutions, codecs, audio
    ResolutionList main_res, sub_res;
    int main_res_choice = -1;     // resolution index chosen in the list; -1 none
    int sub_res_choice = -1;
    int codec = 0;                // 0 "H.264", 1 "H.265"
    int audio_codec = 0;          // 0 "G711A", 1 "G711U"
    bool audio_on = true;         // "开启"

    // "名称/时间参数"
    std::string title;
    bool title_shown = false, time_shown = false;
    int title_pos = 0, time_pos = 0;  // 0 ... 3: 左上角 右上角 左下角 右下角

    // "白平衡"
    int wb_mode = 0;              // 0 自动, 1 手动
    int red_gain = 0, blue_gain = 0;

    // "MTU最大传输单元"
    int mtu_mode = 0;             // 0 自动适应, 1 手动设置
    std::string mtu_text;

    // "NTP网络同步时间"
    bool ntp_enabled = false;
    int zone_pos = 20;            // -1: no selection
    std::array<std::string, 3> servers;

    // "自动重启"
    bool reboot_enabled = false;
    int reboot_day = 0, reboot_hour = 0;

    int quality = 0;              // 0 画质优先, 1 存储优先
    std::string keyframe_text;

    // The gets that answered, as LoadParams names them ("Name", or "Name/index" for index > 0):
    // a control whose get did not answer shows a default, never read, and must not be sent.
    std::set<std::string> answered;
    bool Answered(std::string_view get) const { return answered.count(std::string(get)) != 0; }

    // Which parts were loaded: a group that was not stays at its defaults and is shown disabled.
    struct Loaded {
        bool wide_dynamic = false, exposure = false, sub_res = false, ntp = false, white_balance = false;
        bool auto_reboot = false, mtu = false, audio_switch = false;
    } loaded;
};

// Which optional groups a firmware version loads.
struct LoadPlan {
    std::string rev, series;
    int noise_max = 2;
    bool wide_dynamic = false;  // series "16"
    bool older_line = false;    // no function list, no sub resolutions, NTP or white balance
    bool exposure = true, reboot = true, mtu = true;
};
LoadPlan PlanForVersion(std::string_view version);

// One answered get, in the order asked (the command-line "params" prints these).
struct LoadedReply {
    std::string command;
    uint16_t index = 0;
    std::vector<uint8_t> payload;
};

// Asks one get and gives its reply payload, nullopt when it failed.
using ParamQuery = std::function<std::optional<std::vector<uint8_t>>(std::string_view command, uint16_t index)>;

// GetVersion, then every get the version's plan asks for, in order, filling `v`. A GetVersion that
// fails or answers short leaves the version empty, which takes the newer-camera plan. Every get
// asked is appended to `asked` ("Name" or "Name/index" for indexed ones), every answer to `replies`
// and its name to v.answered. False when GetVersion did not answer.
bool LoadParams(const ParamQuery& query, ParamValues& v, std::vector<std::string>* asked = nullptr,
                std::vector<LoadedReply>* replies = nullptr);

// The list entries of a resolution list (present candidates, in order) and the one to select: the
// current index, else the first; -1 when the list is empty.
int ResolutionSelection(const ResolutionList& list);

// Fields a reply fills, one per get (used by LoadParams and by the dialog's later reads).
void ApplyReply(std::string_view command, uint16_t index, std::span<const uint8_t> payload, ParamValues& v);

}  // namespace lp
