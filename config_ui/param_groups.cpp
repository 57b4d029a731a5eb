/*
 * Holds the fixed table behind the group lookups and builds the confirm and success texts from
 * each group's word. The rows sit in the enum's order. GroupInfo relies on that order when it
 * indexes the table directly by the enum value.
 */
#include "config_ui/param_groups.h"

namespace lp {

namespace {

using G = ParamGroup;

// The columns follow ParamGroupInfo: group, button id, command-line name, word, skips_edited,
// held, ip_chars. Reordering or dropping a row breaks GroupInfo's indexing.
constexpr ParamGroupInfo kGroups[] = {
    {G::kColour, 1087, "colour", "色彩/码流/帧率参数", true, true, 47},
    {G::kNight, 1090, "night", "图像夜视/效果参数", true, true, 47},
    {G::kMotion, 1085, "motion", "移动侦测/遮挡参数", true, true, 47},
    {G::kIrCut, 1093, "ircut", "IRCut滤光片参数", true, true, 47},
    {G::kMainRes, 1088, "mainres", "主码流分辨率参数", true, true, 47},
    {G::kSubRes, 1089, "subres", "子码流分辨率参数", true, true, 47},
    {G::kCodec, 1091, "codec", "视频编码参数", true, true, 47},
    {G::kAudioCodec, 1086, "audiocodec", "音频编码参数", true, true, 47},
    {G::kAudioSwitch, 7615, "audioswitch", "音频开关参数", true, true, 47},
    {G::kOsdPos, 1094, "osdpos", "名称/时间位置参数", true, true, 47},
    {G::kTitle, 7603, "title", "名称参数", false, true, 47},
    {G::kWhiteBalance, 1111, "whitebalance", "白平衡参数", true, true, 47},
    {G::kMtu, 1115, "mtu", "MTU参数", false, true, 47},
    {G::kNtp, 1121, "ntp", "NTP网络同步时间参数", false, true, 47},
    {G::kQuality, 7619, "quality", "画质/存储参数", true, true, 47},
    {G::kKeyframe, 7614, "keyframe", "关键帧间隔参数", false, true, 47},
    {G::kAutoReboot, 1105, "autoreboot", "自动重启参数", false, false, 63},
};

}  // namespace

std::span<const ParamGroupInfo> ParamGroups() { return kGroups; }

const ParamGroupInfo& GroupInfo(ParamGroup g) { return kGroups[static_cast<size_t>(g)]; }

// Linear scans, here and in GroupByButton. A name or button id that is not in the table gives
// nullopt.
std::optional<ParamGroup> GroupByName(std::string_view name) {
    for (const auto& i : kGroups)
        if (i.name == name) return i.group;
    return std::nullopt;
}

std::optional<ParamGroup> GroupByButton(int button) {
    for (const auto& i : kGroups)
        if (i.button == button) return i.group;
    return std::nullopt;
}

// The group's word is followed by a space and the fixed question text. SuccessText puts the word
// between two fixed texts.
std::string ConfirmText(ParamGroup g) { return std::string(GroupInfo(g).word) + " 应用到所有摄像机？"; }

std::string SuccessText(ParamGroup g) { return "所有摄像机 " + std::string(GroupInfo(g).word) + " 设置成功！"; }

}  // namespace lp
