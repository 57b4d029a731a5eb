// `lanprobe-cli cmd` against a simulated camera over loopback.
#include "app/cli/cli_cmd.h"
#include "command/command_catalogue.h"
#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lp {
namespace {

using nlohmann::json;
using test::SimFixture;

// Holds one in-process run of the command-line tool: its exit code and what it wrote to each
// stream.
struct CliRun {
    int rc;
    std::string out, err;
};

// Runs RunCmdCli on string streams instead of the process's own, so each test can read back the
// output; as_json asks for JSON output instead of text.
CliRun Cli(std::vector<std::string> args, bool as_json = false) {
    std::ostringstream out, err;
    int rc = RunCmdCli(args, as_json, out, err);
    return {rc, out.str(), err.str()};
}

TEST(command_Cli, GetsSetsAndJson) {
    // The simulated camera answers GetVersion with this text and listens on a loopback address
    // different from the other tests' addresses.
    SimFixture sim({{"command", {{"Version", "v00.00.22.17"}}}}, "127.0.2.1");
    ASSERT_TRUE(sim.server);
    const std::string t = sim.target();

    CliRun v = Cli({t, "GetVersion"});
    EXPECT_EQ(v.rc, 0) << v.err;
    EXPECT_NE(v.out.find("v00.00.22.17"), std::string::npos) << v.out;

    CliRun vj = Cli({t, "GetVersion"}, true);
    ASSERT_EQ(vj.rc, 0) << vj.err;
    json j = json::parse(vj.out);
    EXPECT_EQ(j["text"], "v00.00.22.17");
    EXPECT_EQ(j["series"], "17");

    // GetColour reads these values back, so the simulator keeps state between calls; contrast,
    // saturation and sharpness are the second, third and fifth values given.
    CliRun set = Cli({t, "SetColour", "0", "1", "-2", "3", "5"});
    EXPECT_EQ(set.rc, 0) << set.err;
    EXPECT_NE(set.out.find("610000000b00050603080a"), std::string::npos) << set.out;
    CliRun colour = Cli({t, "GetColour"}, true);
    ASSERT_EQ(colour.rc, 0) << colour.err;
    json c = json::parse(colour.out);
    EXPECT_EQ(c["contrast"], 1);
    EXPECT_EQ(c["saturation"], -2);
    EXPECT_EQ(c["sharpness"], 5);

    EXPECT_EQ(Cli({t, "SetStream", "1", "12", "512"}).rc, 0);
    json sub = json::parse(Cli({t, "GetStream", "1"}, true).out);
    EXPECT_EQ(sub["index"], 1);
    EXPECT_EQ(sub["frame_rate"], 12);
    EXPECT_EQ(sub["bit_rate"], 512);

    // The separate words are joined with one space into the title, giving "Gate 7".
    EXPECT_EQ(Cli({t, "SetTitle", "Gate", "7"}).rc, 0);
    EXPECT_EQ(json::parse(Cli({t, "GetTitle"}, true).out)["text"], "Gate 7");
    // Area coordinates are fractions of the picture: 0.5 comes back unchanged as the right edge.
    EXPECT_EQ(Cli({t, "SetMotionAreas", "0", "0", "0.5", "0.5"}).rc, 0);
    json areas = json::parse(Cli({t, "GetMotionAreas"}, true).out);
    EXPECT_EQ(areas["areas"][0]["right"], 0.5);
    EXPECT_EQ(areas["usable"], true);
}

TEST(command_Cli, UsageErrorsAndUnreachableCameras) {
    // Exit code 1 is for arguments rejected before any connection is tried, and 2 is for a camera
    // that cannot be reached; no simulator runs at these addresses.
    const std::pair<std::vector<std::string>, int> kCases[] = {
        {{}, 1},
        {{"127.0.2.2"}, 1},
        {{"127.0.2.2", "NoSuchCommand"}, 1},
        {{"127.0.2.2", "SetMirror"}, 1},              // value missing
        {{"127.0.2.2", "SetColour", "9"}, 1},         // out of the -5 ... 5 range
        {{"127.0.2.2", "SetStream", "25", "1024"}, 1}, // index missing
        {{"127.0.2.2", "FirmwareUpload"}, 1},
        {{"127.0.2.2:99999", "GetVersion"}, 1},
        {{"127.0.2.2:1", "GetVersion"}, 2},           // nobody listens there
        {{"1234", "GetVersion"}, 2},                  // host text too short to try
    };
    for (const auto& [args, want] : kCases) {
        CliRun r = Cli(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(r.rc, want) << joined << r.err;
        EXPECT_TRUE(r.out.empty()) << joined;
        // One line of reason (usage may add its own line).
        EXPECT_FALSE(r.err.empty()) << joined;
        EXPECT_EQ(r.err.back(), '\n');
    }
}

TEST(command_Cli, SilentCameraIsReportedAsNoAnswer) {
    // The cmd_silent fault makes the simulator never reply, which gives exit code 3 and one "no
    // answer" line naming the command and the host.
    SimFixture sim({{"faults", {"cmd_silent"}}}, "127.0.2.3");
    ASSERT_TRUE(sim.server);
    CliRun r = Cli({sim.target(), "GetMirror"});
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.err, "cmd: GetMirror to 127.0.2.3: no answer\n");
}

TEST(command_Cli, ListShowsTheWholeCatalogue) {
    CliRun r = Cli({"--list"});
    ASSERT_EQ(r.rc, 0);
    // Every catalogue name must appear in the text listing, and the JSON listing must hold exactly
    // one element per entry.
    for (const CommandInfo& c : Catalogue()) { EXPECT_NE(r.out.find(std::string(c.name)), std::string::npos) << c.name; }
    json j = json::parse(Cli({"--list"}, true).out);
    EXPECT_EQ(j.size(), Catalogue().size());
}

}  // namespace
}  // namespace lp
