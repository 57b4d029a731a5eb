// The station's configuration: config.ini in the station folder, section "system". Read once at
// start-up into AppSettings; "firstuse" and "ippos" are the only keys the program writes back.
#pragma once

#include <string>
#include <string_view>

namespace lp {

inline constexpr std::string_view kSystemSection = "system";
inline constexpr std::string_view kConfigFileName = "config.ini";

struct AppSettings {
    std::string program_dir;  // the station folder (ChooseStationHome), ending in "/"
    std::string config_path;  // program_dir + "config.ini"
    int grid = 3;             // N of the N x N video wall, 2..8
    int auto_ip = 0;          // nonzero enables "重新分配 IP地址"
    int auto_upgrade = 0;     // nonzero enables "全部升级"
    std::string server_address = "127.0.0.1";  // MAC database host, at most 45 bytes
    bool log_server = false;  // [log] server: the station record also goes to the shared table
};

// What the station folder is chosen from: the program's own folder and the user's environment.
struct StationEnvironment {
    std::string program_dir;    // the executable's folder, ending in "/"
    std::string xdg_data_home;  // $XDG_DATA_HOME; ignored unless an absolute path
    std::string user_home;      // $HOME
};
StationEnvironment CurrentStationEnvironment();

// Where the station keeps config.ini, IpCamlanguage/, UpgradePackage/ and its records, ending in
// "/": the folder given with --home (`home_option`) when there is one; else the program's own folder
// when it holds config.ini (a portable copy); else the user's station folder,
// $XDG_DATA_HOME/lanprobe or ~/.local/share/lanprobe, created here when missing. Without either
// variable the program's folder is used.
std::string ChooseStationHome(const std::string& home_option, const StationEnvironment& env);

// Where the package puts what it ships for every station (IpCamlanguage/), ending in "/".
std::string ShippedDataDirectory();

// Reads config.ini in `program_dir` (ProgramDirectory() when empty). A missing file or key gives
// the default; "showmode" is clamped to 2..8.
AppSettings LoadSettings(const std::string& program_dir);

// Panes of the video wall: grid squared, at most 64.
int PaneCount(const AppSettings& settings);

// The first-use question, asked with Yes/No at start-up while "firstuse" (default 1) is nonzero.
inline constexpr char kFirstUseCaption[] = "请阅读使用说明";
inline constexpr char kFirstUseText[] =
    "为保证更好的使用检测软件，使用之前，请仔细阅读软件运行目录下的使用说明！不再提示？";
bool FirstUseWanted(const AppSettings& settings);
// Called on Yes: writes "firstuse" = "0". False when the file could not be written.
bool MarkFirstUseDone(const AppSettings& settings);

// The persistent host counter of automatic IP reassignment ("ippos", 30..251, default 30).
inline constexpr int kIpPosFirst = 30;
inline constexpr int kIpPosLast = 251;
// Reads "ippos"; a value outside 30..251 is replaced by 30, and "30" is written back at once.
int LoadIpPos(const AppSettings& settings);
// Writes "ippos" as a decimal number.
bool SaveIpPos(const AppSettings& settings, int ippos);

}  // namespace lp
