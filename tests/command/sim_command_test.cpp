// camsim's command port over real loopback TCP: every structure is set and read back, the special
// commands change the camera, and every command-port fault gives the reader a clear failure.
#include "command/command_catalogue.h"
#include "command/command_socket.h"
#include "command/json/layout_json.h"
#include "command/param_structs.h"
#include "sim_fixture.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace lp {
namespace {

using nlohmann::json;
using test::SimFixture;

// Sends the named command and reads one reply bounded by ReplyFrameLimit. A kZeros request gets a
// zero-filled payload sized from request_length; every other request is sent empty. The name must
// exist, because the catalogue entry is not checked for null.
Reply Query(const Socket& s, const char* name, uint16_t index = 0) {
    const CommandInfo* c = FindCommand(name);
    std::vector<uint8_t> req(c->request == Layout::kZeros ? c->request_length - kFrameHeaderSize : 0, 0);
    return QueryReply(s, c->code, index, req, ReplyFrameLimit(*c));
}

// A failed query is reported with its status text. The payload is decoded with the command's reply
// layout, and a decoding failure returns null JSON, so the field checks that follow fail rather
// than crash.
json Get(const Socket& s, const char* name, uint16_t index = 0) {
    Reply r = Query(s, name, index);
    EXPECT_TRUE(r.ok()) << name << ": " << QueryStatusText(r.status);
    return LayoutToJson(FindCommand(name)->reply, r.payload).value_or(json(nullptr));
}

// Sends the request without reading any reply. A value that LayoutFromJson rejects makes .value()
// fail before anything is sent.
void Set(const Socket& s, std::string_view name, uint16_t index, const json& value) {
    const CommandInfo* c = FindCommand(name);
    std::string why;
    auto payload = c->request == Layout::kZeros ? std::vector<uint8_t>(c->request_length - kFrameHeaderSize, 0)
                                                : LayoutFromJson(c->request, value, &why).value();
    ASSERT_TRUE(SendCommand(s, c->code, index, payload)) << name;
}

// Every field in want has the same value in have.
void ExpectFields(const json& have, const json& want, const std::string& what) {
    // Only keys present in want are compared, and extra fields in have are ignored. A key missing
    // from have reads as null and fails.
    for (auto it = want.begin(); it != want.end(); ++it)
        EXPECT_EQ(have.value(it.key(), json(nullptr)), it.value()) << what << "." << it.key() << " in " << have.dump();
}

// One set command, its index, the value to send, and the fields the paired get must show
// afterwards.
struct SetGet {
    const char* set;
    uint16_t index;
    json value;
    json expect;  // fields of the matching get afterwards
};

// Each case reads the counterpart get, sends the set, then reads again. Because before must differ
// from after, a case whose value matches the camera's current state fails. Case values therefore
// have to change something.
TEST(command_Sim, EveryStructureChangesAndReadsBack) {
    SimFixture sim({{"command", {{"Version", "v00.00.02.09"}}}}, "127.0.1.1");
    ASSERT_TRUE(sim.server);
    Socket s = ConnectCommandSocket("127.0.1.1", sim.port());
    ASSERT_TRUE(s);
    json zero = {{"left", 0.0}, {"top", 0.0}, {"right", 0.0}, {"bottom", 0.0}};
    // The area list carries four rectangles, the last three zero, so the array that is read back
    // can be compared whole.
    json areas = {{"areas", {{{"left", 0.25}, {"top", 0.5}, {"right", 0.75}, {"bottom", 1.0}}, zero, zero, zero}}};
    const SetGet kCases[] = {
        {"SetColour", 0, {{"brightness", 1}, {"contrast", -2}, {"saturation", 3}, {"hue", -4}, {"sharpness", 5}},
         {{"brightness", 1}, {"contrast", -2}, {"saturation", 3}, {"hue", -4}, {"sharpness", 5}}},
        {"SetNoiseLevel", 0, 4, {{"value", 4}}},
        {"SetAutoMono", 0, 1, {{"value", 1}}},
        {"SetMirror", 0, 1, {{"value", 1}}},
        {"SetFlip", 0, 1, {{"value", 1}}},
        {"SetWhiteLight", 0, 1, {{"value", 1}}},
        {"SetWideDynamic", 0, 1, {{"value", 1}}},
        {"SetSceneBrightness", 0, -2, {{"value", -2}}},
        {"SetSceneMode", 0, {{"automatic", 0}, {"place", 1}}, {{"automatic", 0}, {"place", 1}}},
        {"SetExposureTime", 0, 33, {{"value", 33}}},
        {"SetAnalogGain", 0, 100, {{"value", 100}}},
        {"SetExposureComp", 0, 7, {{"value", 7}}},
        {"SetNightBoost", 0, 1, {{"value", 1}}},
        {"SetDefaultExposure", 0, 0, {{"value", 0}}},
        {"SetNightSensitivity", 0, 5, {{"value", 5}}},
        {"SetIrCut", 0, {{"mode", 1}, {"state", 1}}, {{"mode", 1}, {"state", 1}}},
        {"SetStream", 0, {{"frame_rate", 15}, {"bit_rate", 6144}}, {{"frame_rate", 15}, {"bit_rate", 6144}}},
        {"SetStream", 1, {{"frame_rate", 10}, {"bit_rate", 256}}, {{"frame_rate", 10}, {"bit_rate", 256}}},
        {"SetMainResolution", 0, 21, {{"current", 21}, {"current_text", "1280 * 720"}}},
        {"SetSubResolution", 0, 2, {{"current", 2}}},
        {"SetVideoCodec", 0, 4, {{"value", 4}}},
        {"SetAudioCodec", 0, 2, {{"codec", 2}}},
        {"SetAudioSwitch", 0, 0, {{"value", 0}}},
        {"SetMotionSensitivity", 0, 8, {{"value", 8}}},
        {"SetMotionAreas", 0, areas, areas},
        {"SetCoverAreas", 0, areas, areas},
        {"SetTitle", 0, "Line 3 gate", {{"text", "Line 3 gate"}}},
        {"SetTitlePos", 0, {{"shown", false}, {"corner", 4}}, {{"shown", false}, {"corner", 4}}},
        {"SetTimePos", 0, {{"shown", true}, {"corner", 3}}, {{"shown", true}, {"corner", 3}}},
        {"SetWhiteBalance", 0, {{"mode", 1}, {"red_gain", 10}, {"blue_gain", 90}}, {{"mode", 1}, {"red_gain", 10}, {"blue_gain", 90}}},
        {"SetMtu", 0, {{"mode", 1}, {"mtu", 1500}}, {{"mode", 1}, {"mtu", 1500}}},
        {"SetNtp", 0, {{"enabled", 1}, {"zone", -3}, {"servers", {"a.lan", "b.lan", ""}}},
         {{"enabled", true}, {"zone", -3}, {"servers", {"a.lan", "b.lan", ""}}}},
        {"SetAutoReboot", 0, {{"enabled", 1}, {"day", 2}, {"hour", 4}}, {{"enabled", 1}, {"day", 2}, {"hour", 4}}},
        {"SetQualityMode", 0, 1, {{"value", 1}}},
        {"SetKeyframeInterval", 0, 8, {{"value", 8}}},
    };
    std::set<std::string_view> covered;
    for (const SetGet& c : kCases) {
        const CommandInfo* info = FindCommand(c.set);
        ASSERT_NE(info, nullptr) << c.set;
        // The get is found through the catalogue counterpart, and copied into a std::string so
        // that c_str() can be passed on.
        std::string get(info->counterpart);
        // The get uses the same index as the set, so stream 0 and stream 1 are each read on their
        // own.
        json before = Get(s, get.c_str(), c.index);
        Set(s, c.set, c.index, c.value);
        json after = Get(s, get.c_str(), c.index);
        EXPECT_NE(before, after) << c.set << " did not change anything";
        ExpectFields(after, c.expect, get);
        covered.insert(c.set);
    }
    // Every set command that has a counterpart must appear in kCases, so a new catalogue entry of
    // that kind needs a case here.
    for (const CommandInfo& c : Catalogue())
        if (c.dir == Direction::kSet && !c.counterpart.empty()) { EXPECT_TRUE(covered.count(c.name)) << c.name << " not covered"; }

    // The two streams are separate; a resolution the camera does not offer is refused.
    EXPECT_EQ(Get(s, "GetStream", 0)["bit_rate"], 6144);
    // Resolution 21 was set in the case list. Asking for 3 must leave current at 21.
    Set(s, "SetMainResolution", 0, 3);
    EXPECT_EQ(Get(s, "GetMainResolutions")["current"], 21);
    // The version text comes straight from the fixture's command entry.
    json v = Get(s, "GetVersion");
    EXPECT_EQ(v["text"], "v00.00.02.09");
    // Every received frame is in the log with its bytes.
    EXPECT_NE(sim.Log().find("\"hex\":\"770000000a0001000000\""), std::string::npos);
}

// Starting from the preset names {"1"}, action 19 with param "7" fills slot 1 and action 20 with
// param "1" empties slot 0. Action 27 with param "30" sets the cruise time text.
TEST(command_Sim, PresetsCruiseSdAlarmAndMac) {
    SimFixture sim({{"command", {{"SdInfo", {{"first_mb", 32768}, {"second_mb", 8192}}}, {"format_ms", 0},
                                 {"Presets", {{"names", {"1"}}}}}}},
                   "127.0.1.2");
    ASSERT_TRUE(sim.server);
    Socket s = ConnectCommandSocket("127.0.1.2", sim.port());
    ASSERT_TRUE(s);
    Set(s, "PtzAction", 0, {{"action", 19}, {"param", "7"}});
    EXPECT_EQ(Get(s, "GetPresets")["names"][1], "7");
    Set(s, "PtzAction", 0, {{"action", 20}, {"param", "1"}});
    EXPECT_EQ(Get(s, "GetPresets")["names"][0], "");
    Set(s, "PtzAction", 0, {{"action", 27}, {"param", "30"}});
    EXPECT_EQ(Get(s, "GetCruiseTime")["text"], "30");

    // The SD text is built as second_mb then first_mb, giving "8192 M / 32768 M". After formatting
    // with format_ms 0, second_mb reads back as 32768.
    EXPECT_EQ(Get(s, "GetSdInfo")["text"], "8192 M / 32768 M");
    Set(s, "FormatSd", 0, nullptr);
    EXPECT_EQ(Get(s, "GetSdInfo")["second_mb"], 32768);

    Set(s, "SetAlarmVoice", 0, 0);
    Set(s, "AssignMac", 0, "02:00:00:aa:bb:cc");
    Get(s, "GetVersion");  // a reply proves both sets before it were handled
    {
        // The server changes cam, so reading the MAC takes cam.mu.
        std::lock_guard lock(sim.cam.mu);
        EXPECT_EQ(sim.cam.mac, "02:00:00:aa:bb:cc");
    }
    // The log holds one JSON object per event or received frame, so plain substring searches are
    // enough. SetAlarmVoice 0 shows up as on false.
    std::string log = sim.Log();
    EXPECT_NE(log.find("\"event\":\"format_sd\""), std::string::npos);
    EXPECT_NE(log.find("\"event\":\"alarm_voice\",\"on\":false"), std::string::npos) << log;
    EXPECT_NE(log.find("\"hex\":\"cf0000000700"), std::string::npos);
}

TEST(command_Sim, RebootDropsConnectionsAndComesBackWithItsState) {
    SimFixture sim({{"command", {{"reboot_ms", 400}}}}, "127.0.1.3");
    ASSERT_TRUE(sim.server);
    // Two connections are opened before the reboot, to show that it drops both of them, not only
    // the one that sent Reboot.
    Socket other = ConnectCommandSocket("127.0.1.3", sim.port());
    Socket s = ConnectCommandSocket("127.0.1.3", sim.port());
    ASSERT_TRUE(s && other);
    Set(s, "SetMirror", 0, 1);
    Set(s, "Reboot", 0, nullptr);
    // Every connection is dropped: the rebooting one sees the end of its stream, then the other fails too.
    EXPECT_EQ(ReadReply(s).status, QueryStatus::kNoReply);
    // The second connection only learns of the drop when it tries to use the socket.
    EXPECT_FALSE(Query(other, "GetMirror").ok());
    auto t0 = std::chrono::steady_clock::now();
    Socket again;
    // Reconnects every 20 ms for up to 5 s, until the camera's port takes connections again.
    while (!again && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
        again = ConnectCommandSocket("127.0.1.3", sim.port());
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(again);
    // The lower bound of 250 ms sits below the configured 400 ms reboot, to allow for timing
    // slack. A reconnect that succeeds sooner means the port never closed.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
    // The mirror value set before the reboot survives it, both over the wire and in the server's
    // own state.
    EXPECT_EQ(Get(again, "GetMirror")["value"], 1);
    EXPECT_EQ(sim.server->Value("GetMirror")["value"], 1);
}

struct FaultCase {
    const char* fault;
    QueryStatus want;
};

// Makes gtest print the fault name in place of the struct's bytes.
void PrintTo(const FaultCase& f, std::ostream* os) { *os << f.fault; }

class command_SimFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(command_SimFault, ReaderGetsAClearOutcome) {
    const FaultCase& fc = GetParam();
    // slow_ms 300 sets how slow the cmd_slow fault answers.
    SimFixture sim({{"faults", {fc.fault}}, {"command", {{"slow_ms", 300}}}}, "127.0.1.10");
    ASSERT_TRUE(sim.server);
    Socket s = ConnectCommandSocket("127.0.1.10", sim.port());
    ASSERT_TRUE(s);
    Reply r = Query(s, "GetNtp");
    EXPECT_EQ(r.status, fc.want) << QueryStatusText(r.status);
    // A successful GetNtp reply carries 200 payload bytes, which is the 206-byte NTP frame minus
    // its 6-byte header.
    if (r.ok()) { EXPECT_EQ(r.payload.size(), 200u); }
}

// Each instance is named after its fault string, so a failing case shows which fault it was.
INSTANTIATE_TEST_SUITE_P(Faults, command_SimFault,
                         ::testing::Values(FaultCase{"cmd_silent", QueryStatus::kNoReply},
                                           FaultCase{"cmd_bad_length", QueryStatus::kBadLength},
                                           FaultCase{"cmd_huge_length", QueryStatus::kBadLength},
                                           FaultCase{"cmd_close_mid_reply", QueryStatus::kShortPayload},
                                           FaultCase{"cmd_slow", QueryStatus::kOk},
                                           FaultCase{"cmd_split", QueryStatus::kOk}),
                         [](const auto& info) { return std::string(info.param.fault); });

TEST(command_Sim, RefusingCameraCannotBeReached) {
    SimFixture sim({{"faults", {"cmd_refuse"}}}, "127.0.1.11");
    ASSERT_TRUE(sim.server);  // the camera exists; only its port never opens
    // The server object exists but reports port 0, since with cmd_refuse it never listens.
    EXPECT_EQ(sim.port(), 0);
}

}  // namespace
}  // namespace lp
