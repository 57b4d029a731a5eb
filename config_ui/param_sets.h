// The set frames the parameter dialog sends, built from what its controls show: one builder per
// control or "设置" button, and the frames of each group when it is copied to every camera.
#pragma once

#include "command/command_catalogue.h"
#include "config_ui/param_groups.h"
#include "config_ui/param_values.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

struct SetFrame {
    const CommandInfo* command = nullptr;
    uint16_t index = 0;
    std::vector<uint8_t> payload;
    bool operator==(const SetFrame&) const = default;
};

SetFrame MakeSet(std::string_view name, std::vector<uint8_t> payload, uint16_t index = 0);
SetFrame MakeSetU32(std::string_view name, uint32_t value);

inline constexpr const char* kKeyframeRangeText = "间隔时间范围 1 - 8 秒！请重新输入！";

// Single-camera sets (what changing a control or pressing its "设置" sends).
SetFrame ColourSet(const ParamValues& v);
SetFrame NoiseSet(const ParamValues& v);
SetFrame SceneBrightnessSet(const ParamValues& v);
SetFrame StreamSet(const ParamValues& v, uint16_t index);
SetFrame IrCutSet(uint8_t mode, uint8_t state);
SetFrame OsdSet(bool title, bool shown, int position);  // SetTitlePos / SetTimePos
uint8_t OsdByte(bool shown, int position);
SetFrame TitleSet(std::string_view text);              // UTF-8; at most 39 GBK bytes go out
SetFrame WhiteBalanceSet(const ParamValues& v);
SetFrame MtuSet(const ParamValues& v);
SetFrame NtpSet(const ParamValues& v);
SetFrame AutoRebootSet(const ParamValues& v);
SetFrame QualitySet(const ParamValues& v);
// The edit text (at most 31 characters) as a decimal integer; nullopt outside 1 ... 8.
std::optional<uint32_t> KeyframeInterval(std::string_view text);
SetFrame AreasSet(bool cover, const DetectAreas& areas);
SetFrame SceneModeSet(uint8_t place);                   // manual, place 0 outdoor / 1 indoor
// Resolution change: nothing when the chosen index is the current one last read.
std::optional<SetFrame> ResolutionSet(bool main, const ResolutionList& last_read, int chosen);
SetFrame CodecSet(const ParamValues& v);
SetFrame AudioCodecSet(const ParamValues& v);
SetFrame AudioSwitchSet(const ParamValues& v);

// The gets whose answers a group's frames are built from ("Name" or "Name/index", as
// ParamValues::answered names them). A group is copied only when every one of them answered, so a
// default never read from a camera is never sent to the line.
std::span<const std::string_view> GroupGets(ParamGroup g);
bool GroupLoaded(ParamGroup g, const ParamValues& v);

enum class GroupFramesError { kNone, kNoSelection, kKeyframeRange };

// The frames sent to each camera when a group is copied to every camera, in the order sent.
// `areas` are the dialog's four stored areas as fractions. Empty with an error when the group
// sends nothing (no resolution selected; keyframe interval out of range).
std::vector<SetFrame> GroupFrames(ParamGroup g, const ParamValues& v, const DetectAreas& areas,
                                  GroupFramesError* error = nullptr);

}  // namespace lp
