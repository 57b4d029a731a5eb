// The seventeen groups of the parameter dialog that can be copied to every camera of the list, in the
// order the dialog lays them out: the button that copies each, the word its texts use, whether the
// camera being edited is left out, and whether its connections are held until the end of the run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lp {

enum class ParamGroup {
    kColour,
    kNight,
    kMotion,
    kIrCut,
    kMainRes,
    kSubRes,
    kCodec,
    kAudioCodec,
    kAudioSwitch,
    kOsdPos,
    kTitle,
    kWhiteBalance,
    kMtu,
    kNtp,
    kQuality,
    kKeyframe,
    kAutoReboot,
};

struct ParamGroupInfo {
    ParamGroup group;
    int button;               // the group's "应用到所有摄像机" control id
    std::string_view name;    // command-line name
    std::string_view word;    // the group's word in the confirm and result texts
    bool skips_edited;        // the camera being edited is left out
    bool held;                // connections stay open until the 2000 ms hold ends; else closed at once
    size_t ip_chars;          // longest IP text read from a row
};

std::span<const ParamGroupInfo> ParamGroups();
const ParamGroupInfo& GroupInfo(ParamGroup g);
std::optional<ParamGroup> GroupByName(std::string_view name);
std::optional<ParamGroup> GroupByButton(int button);

inline constexpr const char* kApplyAllCaption = "应用到所有摄像机";
// "<word> 应用到所有摄像机？"
std::string ConfirmText(ParamGroup g);
// "所有摄像机 <word> 设置成功！"
std::string SuccessText(ParamGroup g);

}  // namespace lp
