// Control and message ids of the main window, kept as the station's documentation numbers them.
#pragma once

#include <array>

namespace lp {

enum ControlId : int {
    kIdProgress = 99,
    kIdDeviceList = 1003,
    kIdSearch = 1002,         // "搜索摄像机"
    kIdPlayAll = 1079,        // "全部播放"
    kIdStopAll = 1078,        // "全部停止"
    kIdCheckVersion = 1010,   // "检查摄像机版本"
    kIdUpgradeAll = 5,        // "全部升级"
    kIdReassignIp = 1081,     // "重新分配 IP地址"
    kIdReassignMac = 1083,    // "重新分配MAC地址"
    kIdCheckSd = 7617,        // "检查SD卡"
    kIdFormatAllSd = 7620,    // "全部格式化SD卡"
    kIdAlarmVoiceOff = 1104,  // "全部关闭报警语音"
    kIdAlarmVoiceOn = 7608,   // "全部开启报警语音"
    kIdFullScreen = 1077,     // "全屏"
    kIdVideoFrame = 1073,
    kIdSideFrame = 1082,
};

struct ButtonSpec {
    int id;
    const char* caption;
};

// Every button of the main window, in the order they are laid out.
constexpr std::array<ButtonSpec, 12> kMainButtons{{
    {kIdSearch, "搜索摄像机"},
    {kIdPlayAll, "全部播放"},
    {kIdStopAll, "全部停止"},
    {kIdCheckVersion, "检查摄像机版本"},
    {kIdUpgradeAll, "全部升级"},
    {kIdReassignIp, "重新分配 IP地址"},
    {kIdReassignMac, "重新分配MAC地址"},
    {kIdCheckSd, "检查SD卡"},
    {kIdFormatAllSd, "全部格式化SD卡"},
    {kIdAlarmVoiceOff, "全部关闭报警语音"},
    {kIdAlarmVoiceOn, "全部开启报警语音"},
    {kIdFullScreen, "全屏"},
}};

// Private notices of the main window, queued to its thread.
enum NoticeId : int {
    kWmStreamLost = 1724,
    kWmPcIpConflict = 1727,
};

}  // namespace lp
