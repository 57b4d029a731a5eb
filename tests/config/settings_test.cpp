/*
 * Checks how station settings are read from config.ini and how the station folder is chosen. Each
 * test makes its own TempDir, writes raw config bytes with WriteBytes, then calls LoadSettings or
 * one of its helpers. It checks either the returned fields or the file's bytes afterwards. Reading
 * is expected to leave the file alone, including not creating it. Only MarkFirstUseDone, SaveIpPos
 * and LoadIpPos on a rejected value are expected to write, and ChooseStationHome may create only
 * the user's station folder.
 */
#include "app/settings.h"

#include "platform/ini_file.h"
#include "platform/program_dir.h"
#include "tests/config/temp_dir.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(config_Settings, DefaultsWithoutConfigFile) {
    TempDir tmp;
    std::string dir = tmp.dir();
    dir.pop_back();  // the trailing "/" is added when missing
    AppSettings s = LoadSettings(dir);
    EXPECT_EQ(s.program_dir, tmp.dir());
    EXPECT_EQ(s.config_path, tmp.dir() + "config.ini");
    // With no file the default grid is 3, so PaneCount gives 3 × 3 = 9 panes.
    EXPECT_EQ(s.grid, 3);
    EXPECT_EQ(PaneCount(s), 9);
    EXPECT_EQ(s.auto_ip, 0);
    EXPECT_EQ(s.auto_upgrade, 0);
    EXPECT_EQ(s.server_address, "127.0.0.1");
    EXPECT_FALSE(std::filesystem::exists(s.config_path)) << "reading must not create the file";
}

// With an empty directory, settings are looked up in ProgramDirectory(), which must end in "/".
TEST(config_Settings, EmptyDirectoryMeansBesideTheExecutable) {
    const std::string dir = ProgramDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // /proc/self/exe is the Linux link to the running binary, so `equivalent` confirms the
    // directory really holds this test executable.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_TRUE(std::filesystem::equivalent(dir + exe.filename().string(), exe));
    EXPECT_EQ(LoadSettings("").config_path, dir + "config.ini");
}

TEST(config_Settings, GridIsClampedToTwoThroughEight) {
    struct Case {
        std::string line;
        int grid;
    };
    // Values below 2, including a negative one and the non-number "abc", give 2, and values above
    // 8 give 8, even one too large for an int. An empty value or a missing key keeps the default 3
    // instead.
    const Case cases[] = {
        {"showmode=1", 2}, {"showmode=2", 2}, {"showmode=5", 5}, {"showmode=8", 8}, {"showmode=9", 8},
        {"showmode=-3", 2}, {"showmode=abc", 2}, {"showmode=", 3}, {"showmode=99999999999", 8}, {"other=1", 3},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        // The same file is overwritten on every pass, with CRLF line ends and a lowercase section
        // name.
        WriteBytes(tmp.file("config.ini"), "[system]\r\n" + c.line + "\r\n");
        EXPECT_EQ(LoadSettings(tmp.dir()).grid, c.grid) << c.line;
    }
}

TEST(config_Settings, PaneCountFollowsTheConfiguredGrid) {
    struct Case {
        const char* file;
        int panes;
    } cases[] = {
        {"", 9}, {"showmode=2", 4}, {"showmode=4", 16}, {"showmode=7", 49}, {"showmode=8", 64}, {"showmode=12", 64},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        WriteBytes(tmp.file("config.ini"), std::string("[system]\r\n") + c.file + "\r\n");
        EXPECT_EQ(PaneCount(LoadSettings(tmp.dir())), c.panes) << c.file;
    }
    AppSettings set_by_hand;  // a grid past the wall's size never asks for more panes than it has
    set_by_hand.grid = 9;
    // 9 × 9 would be 81; PaneCount caps the result at 64 on its own, without the loader's clamp.
    EXPECT_EQ(PaneCount(set_by_hand), 64);
}

TEST(config_Settings, ReadsSwitchesAndServerAddress) {
    TempDir tmp;
    const std::string long_host(60, 'h');
    // The section and keys differ in case and have blanks around "=", so matching must ignore case
    // and trim. The unknown key automac is simply ignored.
    WriteBytes(tmp.file("config.ini"),
               "[SYSTEM]\nautoip = 1\nAutoUpgrade=2\ndatabase = 192.168.1.200\nautomac=1\n");
    AppSettings s = LoadSettings(tmp.dir());
    EXPECT_EQ(s.auto_ip, 1);
    EXPECT_EQ(s.auto_upgrade, 2);
    EXPECT_EQ(s.server_address, "192.168.1.200");

    WriteBytes(tmp.file("config.ini"), "[system]\ndatabase=" + long_host + "\n");
    // A 60-character host name is kept only up to its first 45 characters.
    EXPECT_EQ(LoadSettings(tmp.dir()).server_address, long_host.substr(0, 45));
}

// FirstUseWanted stays true until the file holds firstuse=0. MarkFirstUseDone creates the file,
// appends the key, or rewrites an existing value in place, keeping CRLF line ends and the other
// keys.
TEST(config_Settings, FirstUseIsAskedUntilMarkedDone) {
    struct Case {
        const char* name;
        const char* file;     // nullptr: no config file
        bool wanted;          // asked at start
        const char* written;  // the file after the answer yes
    } cases[] = {
        {"no file: asked, answering creates it", nullptr, true, "[system]\r\nfirstuse=0\r\n"},
        {"firstuse=1 is changed in place", "[system]\r\nshowmode=4\r\nfirstuse=1\r\n", true,
         "[system]\r\nshowmode=4\r\nfirstuse=0\r\n"},
        {"no key: asked, key added", "[system]\r\nshowmode=4\r\n", true, "[system]\r\nshowmode=4\r\nfirstuse=0\r\n"},
        {"already done: not asked", "[system]\r\nfirstuse=0\r\n", false, "[system]\r\nfirstuse=0\r\n"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        if (c.file) WriteBytes(tmp.file("config.ini"), c.file);
        AppSettings s = LoadSettings(tmp.dir());
        EXPECT_EQ(FirstUseWanted(s), c.wanted) << c.name;
        EXPECT_EQ(FirstUseWanted(s), c.wanted) << c.name << ": asking does not change the file";
        // The file exists after loading and asking only if the test wrote it, so neither
        // LoadSettings nor FirstUseWanted creates it.
        EXPECT_EQ(std::filesystem::exists(s.config_path), c.file != nullptr) << c.name;
        ASSERT_TRUE(MarkFirstUseDone(s)) << c.name;
        EXPECT_EQ(ReadBytes(s.config_path), c.written) << c.name;
        // Loading again from disk shows the answer persisted, not just a flag in `s`.
        EXPECT_FALSE(FirstUseWanted(LoadSettings(tmp.dir()))) << c.name;
    }
}

TEST(config_Settings, IpPosOutOfRangeIsResetAndWritten) {
    struct Case {
        const char* file;  // nullptr: no config file
        int expected;
        const char* written;  // nullptr: the file must stay as it was
    };
    // Of the values shown, 30 and 251 are kept; 10, 252, 300 and a non-number come back as 30 and
    // are written back as 30. A missing file gives 30 without being created.
    const Case cases[] = {
        {nullptr, 30, nullptr},          {"[system]\nippos=251\n", 251, nullptr},
        {"[system]\nippos=30\n", 30, nullptr}, {"[system]\nippos=10\n", 30, "30"},
        {"[system]\nippos=300\n", 30, "30"}, {"[system]\nippos=252\n", 30, "30"},
        {"[system]\nippos=x\n", 30, "30"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        AppSettings s = LoadSettings(tmp.dir());
        // LoadSettings runs first only to learn config_path; LoadIpPos reads the file itself when
        // called.
        if (c.file) WriteBytes(s.config_path, c.file);
        EXPECT_EQ(LoadIpPos(s), c.expected) << (c.file ? c.file : "no file");
        if (c.written) {
            // The value is read back through the ini API, so only the ippos key is compared, not
            // the layout of the rewritten file.
            EXPECT_EQ(GetPrivateProfileString("system", "ippos", "", 16, s.config_path), c.written);
        } else if (c.file) {
            EXPECT_EQ(ReadBytes(s.config_path), c.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(s.config_path));
        }
    }
    TempDir tmp;
    AppSettings s = LoadSettings(tmp.dir());
    // A valid position saved with SaveIpPos is read back unchanged.
    ASSERT_TRUE(SaveIpPos(s, 32));
    EXPECT_EQ(LoadIpPos(s), 32);
}

// Which folder a station uses: --home, else a portable copy's own folder, else the user's station
// folder (created), and the program's folder only when the user has no home at all.
TEST(config_Settings, StationHomeIsChosenInItsOrder) {
    // Everything lives in one scratch folder. bin/ stands for a program folder without a config
    // file, while portable/ holds a config.ini with showmode=4 and so counts as a portable copy.
    TempDir tmp;
    const std::string program = tmp.dir() + "bin/";
    const std::string portable = tmp.dir() + "portable/";
    WriteBytes(portable + "config.ini", "[system]\r\nshowmode=4\r\n");
    std::filesystem::create_directories(program);
    const std::string home = tmp.dir() + "home";
    const std::string xdg = tmp.dir() + "xdg";
    struct Case {
        const char* what;
        std::string option;
        // The braces in each case give the program folder, XDG_DATA_HOME and HOME, in that order.
        StationEnvironment env;
        std::string expected;
        bool exists_after;  // a folder chosen by the user is not made; the user's station folder is
    } cases[] = {
        {"--home wins over a portable copy", tmp.dir() + "given", {portable, xdg, home}, tmp.dir() + "given/", false},
        {"--home ending in /", tmp.dir() + "given/", {program, xdg, home}, tmp.dir() + "given/", false},
        {"a portable copy", "", {portable, xdg, home}, portable, true},
        {"a portable copy without the trailing /", "", {tmp.dir() + "portable", xdg, home}, portable, true},
        {"XDG_DATA_HOME", "", {program, xdg, home}, xdg + "/lanprobe/", true},
        {"XDG_DATA_HOME ending in /", "", {program, xdg + "/", home}, xdg + "/lanprobe/", true},
        {"a relative XDG_DATA_HOME is ignored", "", {program, "rel/xdg", home}, home + "/.local/share/lanprobe/", true},
        {"HOME alone", "", {program, "", home}, home + "/.local/share/lanprobe/", true},
        {"no HOME and no XDG_DATA_HOME", "", {program, "", ""}, program, true},
    };
    for (const Case& c : cases) {
        // The XDG and HOME folders are removed before each case, so exists_after reflects only
        // what this call of ChooseStationHome created.
        std::filesystem::remove_all(xdg);
        std::filesystem::remove_all(home);
        // Each result ends in "/". Under XDG_DATA_HOME or HOME/.local/share it is the lanprobe
        // subfolder.
        EXPECT_EQ(ChooseStationHome(c.option, c.env), c.expected) << c.what;
        EXPECT_EQ(std::filesystem::is_directory(c.expected), c.exists_after) << c.what;
    }
    // The folder chosen is where the settings come from.
    EXPECT_EQ(LoadSettings(ChooseStationHome("", {portable, xdg, home})).grid, 4);
    const std::string fresh = ChooseStationHome("", {program, xdg, home});
    // The newly created station folder has no config, so the default grid 3 applies.
    EXPECT_EQ(LoadSettings(fresh).grid, 3);
    EXPECT_TRUE(std::filesystem::is_empty(fresh)) << "choosing the folder writes nothing into it";
}

TEST(config_Settings, StationHomeInAnUnwritablePlaceIsStillReturned) {
    TempDir tmp;
    WriteBytes(tmp.dir() + "file", "x");  // a file where a folder would be made
    // XDG_DATA_HOME points at a plain file, so the lanprobe folder cannot be made, yet the path is
    // still returned rather than falling back to the program folder.
    EXPECT_EQ(ChooseStationHome("", {tmp.dir() + "bin/", tmp.dir() + "file", ""}), tmp.dir() + "file/lanprobe/");
}

}  // namespace
}  // namespace lp
