// `lanprobe-cli presets` and `ptz` against a simulated camera: the dialog's checks, a reason for
// refused input, and the frames on the wire.
#include "app/cli/cli_ptz.h"

#include "../command/sim_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lp {
namespace {

// Exit code and everything written to the output and error streams by one CLI run.
struct CliRun {
    int exit;
    std::string out, err;
};

// Calls a CLI entry point with string streams for output and errors; json selects the JSON output
// form.
CliRun Cli(int (*fn)(const std::vector<std::string>&, bool, std::ostream&, std::ostream&),
        std::vector<std::string> args, bool json = false) {
    std::ostringstream out, err;
    int rc = fn(args, json, out, err);
    return {rc, out.str(), err.str()};
}

TEST(ptz_Cli, VerbsSendTheDialogsFramesAndRefuseWithAReason) {
    // The sim starts with two presets, "10" and "20".
    test::SimFixture sim({{"command", {{"Presets", {{"names", {"10", "20"}}}}}}}, "127.0.3.2");
    const std::string t = sim.target();

    // In JSON mode the preset names come back as a single one-line object.
    CliRun r = Cli(RunPresetsCli, {t}, true);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "{\"presets\":[\"10\",\"20\"]}\n");

    // An empty err_part always matches, because find("") returns 0.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* err_part;
    } cases[] = {
        {{t, "add", "30"}, 0, ""},
        {{t, "add", "65"}, 1, "out of range"},
        {{t, "add", "20"}, 1, "exists"},
        {{t, "goto", "30"}, 0, ""},
        {{t, "delete", "10"}, 0, ""},
        {{t, "delete", "11"}, 1, "not on the camera"},
        {{t, "cruise", "on"}, 0, ""},
        {{t, "cruise-time", "61"}, 1, "out of range"},
        {{t, "function", "103"}, 0, ""},
        {{t, "move", "left", "--ms", "0"}, 0, ""},
        {{t, "move", "sideways"}, 1, "unknown direction"},
        {{"127.0.3.99:1", "cruise", "off"}, 2, "cannot connect"},
    };
    // The cases share one sim and run in order, so "goto 30" relies on the earlier "add 30" and
    // the final listing shows both edits.
    for (const Case& c : cases) {
        CliRun run = Cli(RunPtzCli, c.args);
        EXPECT_EQ(run.exit, c.exit) << c.args[1] << " " << c.args[2] << ": " << run.err;
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
    r = Cli(RunPresetsCli, {t});
    EXPECT_EQ(r.out, "20\n30\n");  // 10 freed its entry; 30 took the first free one
    // Each listed frame must appear somewhere in the sim's log.
    for (const char* hex : {"6f0000001a00130000003330000000", "6f0000001a00150000003330", "6f0000001a00140000003130",
                            "6f0000001a00170000000000", "6f0000001a00020000000000", "6f0000001a000a0000000000",
                            "6f0000001a0023000000313033"})
        EXPECT_NE(sim.Log().find(hex), std::string::npos) << hex;
}

}  // namespace
}  // namespace lp
