// The PTZ controls' checks, the S flag and the frames each control sends, against a simulated
// camera's command port over loopback TCP (its log holds every PTZ action it received).
#include "config_ui/ptz_control.h"

#include "../command/sim_fixture.h"
#include "command/command_socket.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lp {
namespace {

using nlohmann::json;
using Action = std::pair<uint32_t, std::string>;

// The PTZ actions the camera received, in order.
std::vector<Action> Actions(const test::SimFixture& sim) {
    std::vector<Action> out;
    std::istringstream in(sim.Log());
    for (std::string line; std::getline(in, line);) {
        json e = json::parse(line, nullptr, false);
        if (e.is_object() && e.value("event", "") == "ptz") out.emplace_back(e["action"].get<uint32_t>(), e["param"]);
    }
    return out;
}

struct PtzFixture {
    explicit PtzFixture(json presets = json::array(), const char* ip = "127.0.3.1")
        : sim({{"command", {{"Presets", {{"names", presets}}}, {"CruiseTime", "7"}}}}, ip) {
        EXPECT_TRUE(ptz.Connect(ip, sim.port()));
        SetPtzSFlag(false);
    }
    // The camera has handled everything sent before a reply comes back on the same connection.
    std::vector<Action> Received() {
        ptz.QueryCruiseTime();
        return Actions(sim);
    }
    test::SimFixture sim;
    PtzControl ptz;
};

TEST(ptz_Checks, EditsAcceptOnlyTheStatedRanges) {
    struct Case {
        PtzCheck (*check)(std::string_view);
        const char* text;
        bool ok;
    } cases[] = {
        {CheckPresetNumber, "1", true},     {CheckPresetNumber, "64", true},   {CheckPresetNumber, "65", false},
        {CheckPresetNumber, "99", false},   {CheckPresetNumber, "100", true},  {CheckPresetNumber, "255", true},
        {CheckPresetNumber, "256", false},  {CheckPresetNumber, "0", false},   {CheckPresetNumber, "", false},
        {CheckPresetNumber, "1a", false},   {CheckPresetNumber, "-5", false},  {CheckPresetNumber, "0000000064", false},
        {CheckCruiseTime, "60", true},      {CheckCruiseTime, "61", false},    {CheckCruiseTime, "99", false},
        {CheckCruiseTime, "100", true},     {CheckCruiseTime, "6000", true},   {CheckCruiseTime, "6001", false},
        {CheckFunctionPreset, "84", true},  {CheckFunctionPreset, "255", true}, {CheckFunctionPreset, "256", false},
        {CheckFunctionPreset, "0", false},  {CheckFunctionPreset, " 8", false},
    };
    for (const Case& c : cases) {
        PtzCheck r = c.check(c.text);
        EXPECT_EQ(static_cast<bool>(r), c.ok) << "'" << c.text << "': " << r.reason;
        if (!c.ok) {
            EXPECT_FALSE(r.reason.empty());
        }
    }
}

TEST(ptz_Checks, PresetRowsSkipEmptyEntriesInOrder) {
    PresetList list;
    list.names[0] = "5";
    list.names[3] = "100";
    list.names[15] = "7";
    EXPECT_EQ(PresetRows(list), (std::vector<std::string>{"5", "100", "7"}));
}

TEST(ptz_Sim, SFlagChoosesTheStopActionOfEveryRelease) {
    PtzFixture f;
    const int s = -1;
    EXPECT_EQ(f.ptz.Press(s), "");  // first click on S: nothing on press, 13 on release
    f.ptz.Release();
    f.ptz.Press(kPtzUp);  // U while the flag is set: 0, then 13
    f.ptz.Release();
    f.ptz.Press(s);  // second click on S: 10
    f.ptz.Release();
    f.ptz.Press(kPtzZoomIn);
    f.ptz.Release();
    EXPECT_EQ(f.Received(), (std::vector<Action>{{13, ""}, {0, ""}, {13, ""}, {10, ""}, {7, ""}, {10, ""}}));
    EXPECT_FALSE(PtzSFlag());
}

TEST(ptz_Sim, PresetsAreAddedListedCalledAndDeleted) {
    PtzFixture f(json::array({"3", "", "200"}));
    ASSERT_EQ(f.ptz.RefreshPresets(), "");
    EXPECT_EQ(f.ptz.presets(), (std::vector<std::string>{"3", "200"}));

    EXPECT_NE(f.ptz.AddPreset("65"), "");   // out of range
    EXPECT_NE(f.ptz.AddPreset("99"), "");
    EXPECT_NE(f.ptz.AddPreset("200"), "");  // the camera has it already
    EXPECT_NE(f.ptz.AddPreset("1x"), "");
    EXPECT_EQ(f.ptz.AddPreset("64"), "");
    EXPECT_EQ(f.ptz.GotoPreset("64"), "");
    EXPECT_NE(f.ptz.GotoPreset(""), "");  // nothing selected
    EXPECT_NE(f.ptz.GotoPreset("7"), "");  // not on the list: nothing sent
    EXPECT_EQ(f.ptz.DeletePreset("3"), "");
    EXPECT_NE(f.ptz.DeletePreset("3"), "");  // gone already: nothing sent
    EXPECT_EQ(f.Received(), (std::vector<Action>{{19, "64"}, {21, "64"}, {20, "3"}}));

    ASSERT_EQ(f.ptz.RefreshPresets(), "");  // the camera's own table changed too
    EXPECT_EQ(f.ptz.presets(), (std::vector<std::string>{"64", "200"}));
}

TEST(ptz_Sim, TheSeventeenthPresetIsRefused) {
    json names = json::array();
    for (int i = 1; i <= 15; ++i) names.push_back(std::to_string(i));
    PtzFixture f(names);
    ASSERT_EQ(f.ptz.RefreshPresets(), "");
    EXPECT_EQ(f.ptz.AddPreset("16"), "");
    EXPECT_NE(f.ptz.AddPreset("17"), "");
    EXPECT_EQ(f.Received(), (std::vector<Action>{{19, "16"}}));
}

TEST(ptz_Sim, CruiseAndFunctionPresetSendTheirCopies) {
    PtzFixture f;
    EXPECT_EQ(f.ptz.QueryCruiseTime(), "7");
    EXPECT_NE(f.ptz.SetCruiseTime("61"), "");
    EXPECT_EQ(f.ptz.SetCruiseTime("6000"), "");
    EXPECT_EQ(f.ptz.CruiseOn(), "");
    EXPECT_EQ(f.ptz.CruiseOff(), "");
    EXPECT_NE(f.ptz.CallFunctionPreset("256"), "");
    EXPECT_EQ(f.ptz.CallFunctionPreset("84"), "");
    EXPECT_EQ(f.Received(), (std::vector<Action>{{27, "6000"}, {27, "6000"}, {23, ""}, {23, ""}, {24, ""},
                                                 {35, "84"}, {35, "84"}}));
    EXPECT_EQ(f.ptz.QueryCruiseTime(), "6000");
}

TEST(ptz_Sim, WithoutAConnectionNothingIsSent) {
    PtzControl ptz;
    EXPECT_FALSE(ptz.Connect("127.0.3.9", 1));  // nothing listens there
    EXPECT_NE(ptz.Press(kPtzUp), "");
    EXPECT_NE(ptz.Press(-1), "");
    EXPECT_FALSE(PtzSFlag());
    EXPECT_NE(ptz.RefreshPresets(), "");
    EXPECT_EQ(ptz.QueryCruiseTime(), std::nullopt);
}

}  // namespace
}  // namespace lp
