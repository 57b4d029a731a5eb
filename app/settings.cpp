/*
 * Reads and writes the station's config.ini and chooses the station folder. ChooseStationHome
 * picks the folder from an environment snapshot taken by CurrentStationEnvironment. LoadSettings
 * then reads every start-up key from that folder's config.ini. The first-use and ippos helpers
 * read or write single keys through the config_path that LoadSettings stored, so they need a
 * loaded AppSettings.
 */
#include "app/settings.h"

#include "platform/ini_file.h"
#include "platform/program_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace lp {

namespace {
// These bound "showmode": a stored 1 becomes 2 and 12 becomes 8, so the wall has at most 8 x 8 =
// 64 panes.
constexpr int kMinGrid = 2;
constexpr int kMaxGrid = 8;
constexpr int kMaxPanes = 64;
constexpr size_t kServerAddressBuffer = 46;
}  // namespace

StationEnvironment CurrentStationEnvironment() {
    // An unset variable gives an empty string, which ChooseStationHome treats as absent.
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    return {ProgramDirectory(), env("XDG_DATA_HOME"), env("HOME")};
}

std::string ChooseStationHome(const std::string& home_option, const StationEnvironment& env) {
    if (!home_option.empty()) return WithTrailingSlash(home_option);
    const std::string program_dir = WithTrailingSlash(env.program_dir);
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be inspected counts as
    // having no config.ini.
    if (std::filesystem::exists(program_dir + std::string(kConfigFileName), ec)) return program_dir;
    std::string data_home;
    // Example: XDG_DATA_HOME "data" is relative and is ignored; HOME "/home/u" then gives
    // "/home/u/.local/share/lanprobe/".
    if (!env.xdg_data_home.empty() && env.xdg_data_home.front() == '/') data_home = env.xdg_data_home;
    else if (!env.user_home.empty()) data_home = WithTrailingSlash(env.user_home) + ".local/share";
    else return program_dir;
    const std::string station = WithTrailingSlash(data_home) + "lanprobe/";
    std::filesystem::create_directories(station, ec);  // a failure shows later, when a file is written
    return station;
}

std::string ShippedDataDirectory() { return LP_SHIPPED_DATA_DIR; }

AppSettings LoadSettings(const std::string& program_dir) {
    AppSettings s;
    s.program_dir = WithTrailingSlash(program_dir.empty() ? ProgramDirectory() : program_dir);
    s.config_path = s.program_dir + std::string(kConfigFileName);
    // A missing key gives 3, and a stored 0 is raised to 2.
    s.grid = std::clamp(GetPrivateProfileInt(kSystemSection, "showmode", 3, s.config_path), kMinGrid, kMaxGrid);
    s.auto_ip = GetPrivateProfileInt(kSystemSection, "autoip", 0, s.config_path);
    s.auto_upgrade = GetPrivateProfileInt(kSystemSection, "autoupgrade", 0, s.config_path);
    s.server_address =
        GetPrivateProfileString(kSystemSection, "database", "127.0.0.1", kServerAddressBuffer, s.config_path);
    s.log_server = GetPrivateProfileInt("log", "server", 0, s.config_path) != 0;
    return s;
}

int PaneCount(const AppSettings& settings) {
    // Example: grid 3 gives 9 panes, and a negative grid gives 0.
    int n = std::clamp(settings.grid, 0, kMaxGrid);  // guards a hand-filled struct too
    return std::min(n * n, kMaxPanes);
}

bool FirstUseWanted(const AppSettings& settings) {
    return GetPrivateProfileInt(kSystemSection, "firstuse", 1, settings.config_path) != 0;
}

bool MarkFirstUseDone(const AppSettings& settings) {
    return WritePrivateProfileString(kSystemSection, "firstuse", "0", settings.config_path);
}

int LoadIpPos(const AppSettings& settings) {
    // Example: a stored 252 or 5 returns 30 and rewrites the key. SaveIpPos's result is not
    // checked, so 30 is returned whether or not the write succeeded.
    int ippos = GetPrivateProfileInt(kSystemSection, "ippos", kIpPosFirst, settings.config_path);
    if (ippos < kIpPosFirst || ippos > kIpPosLast) {
        ippos = kIpPosFirst;
        SaveIpPos(settings, ippos);
    }
    return ippos;
}

bool SaveIpPos(const AppSettings& settings, int ippos) {
    return WritePrivateProfileString(kSystemSection, "ippos", std::to_string(ippos), settings.config_path);
}

}  // namespace lp
