// The load sequence by firmware version, against a simulated camera over loopback TCP.
#include "config_ui/param_session.h"
#include "config_ui/param_values.h"
#include "sim_fleet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lp {
namespace {

using nlohmann::json;

// True when s occurs anywhere in v; a name asked twice still counts once.
bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// One row per camera: the version the query function reports, whether it answers GetNtp, the
// expected noise_max, and which queries the load is expected to make.
struct PlanCase {
    const char* version;  // null: GetVersion does not answer (the camera's own is an older line's)
    bool ntp_answers;
    int noise_max;
    // Each flag is true when that Get query should appear in the asked list; reboot is also
    // checked against loaded.auto_reboot and function_list against function_list_enabled.
    bool wide, sub_res, ntp, wb, exposure, reboot, mtu, function_list;
};

TEST(config_ui_Plan, VersionAndSeriesDecideWhatLoads) {
    // In these rows noise_max is 4 for most 12-character versions and 2 for the newer branch; the
    // later flags show which queries each series drops.
    const PlanCase kCases[] = {
        // 12 characters, characters 1 ... 11 "00.00.02.09": series "09", an older line
        {"v00.00.02.09", true, 4, false, false, false, false, false, false, false, false},
        // shorter than 12: rev and series empty, the newer branch
        {"v01.02.03", true, 2, false, true, true, true, true, true, true, true},
        {"v01.02.03", false, 2, false, true, true, false, true, false, true, true},
        {"v00.00.08.16", true, 4, true, true, true, true, true, true, true, true},
        {"v00.00.06.16", true, 4, true, true, true, true, false, true, true, true},
        {"v00.00.22.17", true, 4, false, false, false, false, false, true, true, false},
        {"v00.00.21.17", true, 4, false, false, false, false, false, false, true, false},
        {"v00.00.30.18", true, 4, false, false, false, false, false, false, true, false},
        {"v00.00.30.20", true, 4, false, false, false, false, false, false, false, false},
        {"v00.00.01.15", true, 2, false, true, true, true, true, true, true, true},
        // no version at all: the newer branch as well, whatever the camera is
        {nullptr, true, 2, false, true, true, true, true, true, true, true},
    };
    for (const PlanCase& c : kCases) {
        // Labels any failure with the row's version, plus " without NTP" when GetNtp is
        // suppressed.
        SCOPED_TRACE(std::string(c.version ? c.version : "no version") + (c.ntp_answers ? "" : " without NTP"));
        // The sim always answers NoiseLevel 4; for the row without a version it still holds an
        // older version string, but the query function below hides GetVersion, so the loader never
        // sees it.
        test::SimFleet fleet("127.77.1", 1, 15505, {{"Version", c.version ? c.version : "v00.00.02.09"}, {"NoiseLevel", 4}});
        ASSERT_TRUE(fleet.ok());
        Socket s = ConnectCommandSocket(fleet.ip(0), 15505);
        ASSERT_TRUE(s);
        ParamValues v;
        std::vector<std::string> asked;
        // LoadParams is expected to succeed exactly when GetVersion was answered; returning
        // nullopt from the query function stands for a camera that gives no answer.
        EXPECT_EQ(LoadParams(
                      [&](std::string_view name, uint16_t index) -> std::optional<std::vector<uint8_t>> {
                          if (!c.ntp_answers && name == "GetNtp") return std::nullopt;  // a line without network time
                          // The row with no version sees no reply to GetVersion, whatever the sim
                          // holds.
                          if (!c.version && name == "GetVersion") return std::nullopt;
                          return QueryGet(s, name, index);
                      },
                      v, &asked),
                  c.version != nullptr);
        EXPECT_EQ(v.Answered("GetVersion"), c.version != nullptr);
        // GetNtp counts as answered only when the plan asks it and the row lets the camera answer.
        EXPECT_EQ(v.Answered("GetNtp"), c.ntp && c.ntp_answers);
        EXPECT_EQ(v.noise_max, c.noise_max);
        // The seeded level 4 is limited by noise_max, so a camera with noise_max 2 ends at 2.
        EXPECT_EQ(v.noise, std::min(4, c.noise_max));
        EXPECT_EQ(Has(asked, "GetWideDynamic"), c.wide);
        EXPECT_EQ(Has(asked, "GetSubResolutions"), c.sub_res);
        EXPECT_EQ(Has(asked, "GetNtp"), c.ntp);
        EXPECT_EQ(Has(asked, "GetWhiteBalance"), c.wb);
        EXPECT_EQ(Has(asked, "GetAnalogGain"), c.exposure);
        EXPECT_EQ(Has(asked, "GetAutoReboot"), c.reboot);
        EXPECT_EQ(Has(asked, "GetMtu"), c.mtu);
        EXPECT_EQ(v.function_list_enabled, c.function_list);
        EXPECT_EQ(v.loaded.auto_reboot, c.reboot);
    }
}

TEST(config_ui_Plan, FullOrderAndValuesOfACurrentCamera) {
    // Several seeds lie outside what the controls offer (corner 9, day 9, hour 30, a current
    // resolution not among the candidates) so that the loader's fallbacks are exercised.
    json seeds = {{"Version", "v00.00.08.16"},
                  {"Title", "LINE-3"},
                  {"TitlePos", {{"shown", 1}, {"corner", 3}}},
                  {"TimePos", {{"shown", 0}, {"corner", 9}}},
                  {"Stream", json::array({{{"frame_rate", 30}, {"bit_rate", 4096}}, {{"frame_rate", 15}, {"bit_rate", 512}}})},
                  {"Ntp", {{"enabled", 1}, {"zone", -5}, {"servers", {"a.example", "b", ""}}}},
                  {"AutoReboot", {{"enabled", 1}, {"day", 9}, {"hour", 30}}},
                  {"AudioCodec", {{"codec", 2}}},
                  {"VideoCodec", 4},
                  {"MainResolutions", {{"candidates", {22, 21, nullptr, nullptr}}, {"current", 5}}}};
    test::SimFleet fleet("127.77.2", 1, 15505, seeds);
    ASSERT_TRUE(fleet.ok());
    Socket s = ConnectCommandSocket(fleet.ip(0), 15505);
    ASSERT_TRUE(s);
    ParamValues v;
    std::vector<std::string> asked;
    // Every query is forwarded unchanged, so the whole plan for a current camera runs.
    ASSERT_TRUE(LoadParams([&](std::string_view n, uint16_t i) { return QueryGet(s, n, i); }, v, &asked));
    // The second stream query carries index 1 and is recorded as "GetStream/1".
    const std::vector<std::string> kOrder = {
        "GetVersion", "GetTitle", "GetTitlePos", "GetTimePos", "GetColour", "GetSceneMode", "GetIrCut", "GetNoiseLevel",
        "GetMainResolutions", "GetStream", "GetStream/1", "GetAutoMono", "GetSceneBrightness", "GetMotionSensitivity",
        "GetWhiteLight", "GetMirror", "GetFlip", "GetWideDynamic", "GetVideoCodec", "GetAudioCodec", "GetAudioSwitch",
        "GetSubResolutions", "GetNtp", "GetWhiteBalance", "GetAnalogGain", "GetExposureTime", "GetExposureComp",
        "GetNightBoost", "GetDefaultExposure", "GetNightSensitivity", "GetAutoReboot", "GetMtu", "GetQualityMode",
        "GetKeyframeInterval", "GetMotionAreas"};
    EXPECT_EQ(asked, kOrder);
    EXPECT_EQ(v.title, "LINE-3");
    EXPECT_TRUE(v.title_shown);
    // Corner 3 becomes position 2, one less than the corner.
    EXPECT_EQ(v.title_pos, 2);
    EXPECT_FALSE(v.time_shown);
    EXPECT_EQ(v.time_pos, 0);  // corner outside 1 ... 4
    // 30 frames per second is stored as position 20 and the sub stream's 15 as position 10.
    EXPECT_EQ(v.main_frame_rate, 20);
    EXPECT_EQ(v.main_bit_rate, 3);  // 4096 / 1000 - 1
    EXPECT_EQ(v.sub_frame_rate, 10);
    EXPECT_EQ(v.sub_bit_rate, 5);
    EXPECT_TRUE(v.ntp_enabled);
    // Zone -5 becomes position 7, the zone plus 12.
    EXPECT_EQ(v.zone_pos, 7);
    EXPECT_EQ(v.servers[0], "a.example");
    EXPECT_TRUE(v.reboot_enabled);
    // Day 9 and hour 30 are both outside their lists and fall back to 0.
    EXPECT_EQ(v.reboot_day, 0);
    EXPECT_EQ(v.reboot_hour, 0);
    // Audio codec 2 and video codec 4 both become choice 1, the reverse of the words GroupFrames
    // sends for choice 1.
    EXPECT_EQ(v.audio_codec, 1);
    EXPECT_EQ(v.codec, 1);
    EXPECT_EQ(v.main_res_choice, 22);  // current not offered: the first entry
}

}  // namespace
}  // namespace lp
