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

struct MainButton {
    int id;
    const char* caption;
};

// Every button of the main window, in the order they are laid out.
constexpr std::array<MainButton, 12> kMainButtons{{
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

struct MenuEntry {
    int command;
    const char* text;
};

// Device list menu.
constexpr int kMenuDeviceList = 142;
constexpr int kCmdNetworkSettings = 32786;
constexpr int kCmdParams = 32788;      // "参数设置"
constexpr int kCmdPaneParams = 32784;  // "参数配置"
constexpr int kCmdFormatSd = 32807;          // "SD卡格式化"
constexpr int kCmdAlarmVoiceOffOne = 32810;  // "关闭报警语音"
constexpr int kCmdAlarmVoiceOnOne = 32811;   // "开启报警语音"
constexpr int kCmdRebootSelected = 32801;    // "重启设备"
constexpr int kCmdUpgrade = 32790;           // "升级版本"
constexpr std::array<MenuEntry, 8> kDeviceListMenu{{
    {kCmdNetworkSettings, "网络设置"},
    {32788, "参数设置"},
    {32807, "SD卡格式化"},
    {32810, "关闭报警语音"},
    {32811, "开启报警语音"},
    {32798, "云台设置"},  // kCmdPtzList
    {32801, "重启设备"},
    {32790, "升级版本"},
}};

// Video pane menu (not in full screen).
constexpr int kMenuPane = 140;
constexpr int kCmdNetworkConfig = 32773;
constexpr int kCmdListen = 32796;
constexpr int kCmdFullScreen = 32772;
constexpr int kCmdPtzList = 32798;
constexpr int kCmdPtzPane = 32795;
constexpr int kCmdRebootPane = 32803;   // "重启设备"
constexpr int kCmdPaneUpgrade = 32778;  // "升级版本"
constexpr std::array<MenuEntry, 7> kPaneMenu{{
    {kCmdNetworkConfig, "网络配置"},
    {32784, "参数配置"},
    {kCmdPtzPane, "云台设置"},
    {kCmdListen, "监听声音"},
    {32803, "重启设备"},
    {32778, "升级版本"},
    {kCmdFullScreen, "全屏显示"},
}};

// Video wall menu in full screen.
constexpr int kMenuFullScreen = 129;
constexpr std::array<MenuEntry, 1> kFullScreenMenu{{{kCmdFullScreen, "退出全屏显示"}}};

// The window's own menu (right-click on the window's background): the About entry. Window managers
// on Linux do not let a program add to their title-bar menu, so the entry lives here.
constexpr int kMenuWindow = 100;
constexpr int kCmdAbout = 16;
constexpr const char* kAboutEntryText = "关于 zarezazed(&A)...";
constexpr const char* kAboutCaption = "关于 zarezazed";

// Controls hidden while the wall is in full screen.
constexpr std::array<int, 11> kHiddenInFullScreen{
    kIdDeviceList, kIdSearch, kIdReassignIp, kIdPlayAll, kIdStopAll, kIdFullScreen,
    kIdUpgradeAll, kIdCheckVersion, kIdReassignMac, kIdCheckSd, kIdFormatAllSd};

// Private notices of the main window, queued to its thread.
enum NoticeId : int {
    kWmStreamLost = 1724,
    kWmPcIpConflict = 1727,
    kWmWallJobsDone = 1740,  // the wall's worker finished stream work: deliver it on the UI thread
    kWmWarningsChanged = 1741,  // a start-up warning was added late (the frame reader failed): show them again
};

}  // namespace lp
