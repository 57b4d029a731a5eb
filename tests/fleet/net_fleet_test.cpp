// lanprobe-cli's fleet maintenance verbs against camsim on the namespace test network: the tool in
// the PC namespace, each camera in its own (one answers, one never answers GetSdInfo, one refuses
// connections).
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

namespace lp::testnet {
namespace {

using nlohmann::json;

// Runs lanprobe-cli in the PC namespace with its home in the lab directory, confirmations skipped
// and JSON output, then the caller's verb and arguments; the run is given 40 seconds.
RunResult Cli(const NetLab& lab, std::vector<std::string> args) {
    std::vector<std::string> argv{BinaryDir() + "/app/lanprobe-cli", "--home", lab.dir(), "--yes", "--json"};
    argv.insert(argv.end(), args.begin(), args.end());
    return lab.RunInPc(argv, 40s);
}

// ip -> "sd" of every row line printed.
std::map<std::string, std::string> SdCells(const std::string& out) {
    // A later line for the same ip overwrites an earlier one; a line that does not parse, is not
    // an object or lacks "sd" is skipped, since parse without exceptions yields a non-object on
    // bad text.
    std::map<std::string, std::string> cells;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("sd")) cells[j["ip"]] = j["sd"];
    }
    return cells;
}

size_t CountEvents(const Camsim& sim, const std::string& cam, const std::string& event) {
    size_t n = 0;
    // A log line without "cam" or "event" reads as the empty string and never matches; each match
    // adds the bool as 1.
    for (const auto& l : sim.LogLines()) n += l.value("cam", "") == cam && l.value("event", "") == event;
    return n;
}

TEST(NetFleet, SdCheckFormatAlarmVoiceAndReboot) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    // c01's command answers with an SdInfo of 32768 and 8192 MB and sets format_ms and reboot_ms
    // to 300; c02 and c03 carry faults instead.
    const json sd = {{"SdInfo", {{"first_mb", 32768}, {"second_mb", 8192}}}, {"format_ms", 300}, {"reboot_ms", 300}};
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras",
                 {{{"id", "c01"}, {"ip", "192.168.1.51"}, {"mac", "02:00:00:00:01:01"}, {"type", 81}, {"command", sd}},
                  {{"id", "c02"}, {"ip", "192.168.1.52"}, {"mac", "02:00:00:00:01:02"}, {"type", 81},
                   {"faults", {"sd_silent"}}},
                  {{"id", "c03"}, {"ip", "192.168.1.53"}, {"mac", "02:00:00:00:01:03"}, {"type", 81},
                   {"faults", {"cmd_refuse"}}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();

    RunResult check = Cli(lab, {"sd-check"});
    EXPECT_EQ(check.status, 2) << check.err;  // c03 cannot be reached
    auto cells = SdCells(check.out);
    // All three cameras get a row, so a camera that gave nothing shows an empty cell rather than a
    // missing line.
    ASSERT_EQ(cells.size(), 3u) << check.out;
    // The cell prints second_mb before first_mb: 8192, then 32768.
    EXPECT_EQ(cells["192.168.1.51"], "8192 M / 32768 M");
    EXPECT_EQ(cells["192.168.1.52"], "");  // no answer within the time-out; the loop went on
    EXPECT_EQ(cells["192.168.1.53"], "");

    // Status 2 again because of c03; c02's sd_silent fault does not stop it from recording an
    // alarm_voice event.
    RunResult voice = Cli(lab, {"alarm-voice", "off", "--all"});
    EXPECT_EQ(voice.status, 2) << voice.out;
    EXPECT_EQ(CountEvents(sim, "c01", "alarm_voice"), 1u);
    EXPECT_EQ(CountEvents(sim, "c02", "alarm_voice"), 1u);

    RunResult format = Cli(lab, {"format-sd", "192.168.1.51"});
    EXPECT_EQ(format.status, 0) << format.err;
    EXPECT_NE(format.out.find("正在格式化SD卡，请稍后重新检查SD卡验证！"), std::string::npos) << format.out;
    EXPECT_EQ(CountEvents(sim, "c01", "format_sd"), 1u);
    // The format is over by the time the next check has searched: the whole card is free.
    EXPECT_EQ(SdCells(Cli(lab, {"sd-check"}).out)["192.168.1.51"], "32768 M / 32768 M");

    RunResult reboot = Cli(lab, {"reboot", "192.168.1.51"});
    EXPECT_EQ(reboot.status, 0) << reboot.out << reboot.err;
    // Holds only once WaitForLog has come back with a line whose event is "reboot".
    EXPECT_FALSE(sim.WaitForLog([](const json& l) { return l.value("event", "") == "reboot"; }).is_null());
    RunResult refused = Cli(lab, {"reboot", "192.168.1.53"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.out.find("摄像机 192.168.1.53 重启失败"), std::string::npos) << refused.out;
}

// The window itself, worked from its buttons and menu entries (tests/fleet/fleet_drive.cpp).
TEST(NetFleet, WindowButtonsAndMenuEntries) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    const std::string drive = BinaryDir() + "/tests/fleet/fleet_drive";
    // Skips when the window driver binary is not present and executable.
    if (::access(drive.c_str(), X_OK) != 0) GTEST_SKIP() << "no GUI build";
    // The same three cameras without c01's timings, plus c04 with neither command nor faults.
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras",
                 {{{"id", "c01"}, {"ip", "192.168.1.51"}, {"mac", "02:00:00:00:01:01"}, {"type", 81},
                   {"command", {{"SdInfo", {{"first_mb", 32768}, {"second_mb", 8192}}}}}},
                  {{"id", "c02"}, {"ip", "192.168.1.52"}, {"mac", "02:00:00:00:01:02"}, {"type", 81},
                   {"faults", {"sd_silent"}}},
                  {{"id", "c03"}, {"ip", "192.168.1.53"}, {"mac", "02:00:00:00:01:03"}, {"type", 81},
                   {"faults", {"cmd_refuse"}}},
                  {{"id", "c04"}, {"ip", "192.168.1.54"}, {"mac", "02:00:00:00:01:04"}, {"type", 81}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    {
        // Seeds [system] firstuse=0; the temporary stream closes at the end of its statement, so
        // the file is complete before the driver starts.
        std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\n";
    }
    RunResult r = lab.RunInPc({drive, "--home", lab.dir() + "/"}, 90s);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(CountEvents(sim, "c01", "alarm_voice"), 1u);
    EXPECT_EQ(CountEvents(sim, "c04", "alarm_voice"), 1u);
    EXPECT_EQ(CountEvents(sim, "c01", "format_sd"), 2u);  // its own, then all
    // c02 records a format despite its sd_silent fault.
    EXPECT_EQ(CountEvents(sim, "c02", "format_sd"), 1u);
    EXPECT_EQ(CountEvents(sim, "c04", "reboot"), 1u);
}

}  // namespace
}  // namespace lp::testnet
