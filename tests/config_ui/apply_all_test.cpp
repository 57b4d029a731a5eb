// Copying a group to every camera of the list, against simulated cameras over loopback TCP.
#include "config_ui/apply_all.h"
#include "sim_fleet.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lp {
namespace {

using nlohmann::json;

// Every simulated camera in a SimFleet listens on this port, and Fast() sends to it.
constexpr uint16_t kPort = 15505;

// A scripted operator: questions take answers from the front of `answers`, and run out to "no".
// Every question and message is logged in order so tests can compare exact dialog text.
struct Operator {
    std::vector<bool> answers;
    std::vector<std::string> log;
    ApplyAllPrompts prompts() {
        return {[this](const std::string& q) {
                    log.push_back("ask:" + q);
                    bool a = !answers.empty() && answers.front();
                    if (!answers.empty()) answers.erase(answers.begin());
                    return a;
                },
                [this](const std::string& m) { log.push_back("message:" + m); }};
    }
};

// Options shared by all tests: the fleet's port and a hold_ms of 100.
ApplyAllOptions Fast() {
    ApplyAllOptions o;
    o.port = kPort;
    o.hold_ms = 100;
    return o;
}

bool Got(const std::vector<std::string>& rx, const std::string& name) {
    return std::find(rx.begin(), rx.end(), name) != rx.end();
}

TEST(config_ui_ApplyAll, SkipsTheEditedCameraAndNamesTheCamerasNotReached) {
    test::SimFleet fleet("127.77.3", 3, kPort);
    ASSERT_TRUE(fleet.ok());
    // The rows mix the edited camera, an address with no listener, the malformed "1.2" and two
    // reachable cameras, so every outcome appears once.
    const std::vector<std::string> rows = {fleet.ip(0), fleet.ip(1), "127.77.3.200", "1.2", fleet.ip(2)};
    ParamValues v;
    v.colour.brightness = 4;
    v.main_frame_rate = 10;
    Operator op{{true}};
    auto r = ApplyGroupToAll(ParamGroup::kColour, v, {}, rows, fleet.ip(0), op.prompts(), Fast());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sent, 2u);
    EXPECT_EQ(r->rows, (std::vector<ApplyOutcome>{ApplyOutcome::kSkipped, ApplyOutcome::kSent, ApplyOutcome::kUnreachable,
                                                  ApplyOutcome::kSkipped, ApplyOutcome::kSent}));
    ASSERT_EQ(op.log.size(), 2u);
    EXPECT_EQ(op.log[0], "ask:色彩/码流/帧率参数 应用到所有摄像机？");
    // Not "设置成功" when a camera was not reached: the message names it.
    EXPECT_EQ(op.log[1], "message:色彩/码流/帧率参数 已设置 2 台摄像机，以下 1 台摄像机无法连接，未设置：\n127.77.3.200");
    // The edited camera gets nothing for this group.
    EXPECT_TRUE(fleet.Received(0).empty());
    for (int cam : {1, 2}) {
        EXPECT_TRUE(fleet.WaitReceived(cam, "SetStream", 2));
        EXPECT_EQ(fleet.Received(cam),
                  (std::vector<std::string>{"SetColour", "SetNoiseLevel", "SetSceneBrightness", "SetStream", "SetStream"}));
        EXPECT_EQ(fleet.server(cam).Value("GetColour", 0).value("brightness", 0), 4);
        EXPECT_EQ(fleet.server(cam).Value("GetStream", 0).value("frame_rate", 0), 15);
    }
}

TEST(config_ui_ApplyAll, OneCameraBeingEdited) {
    test::SimFleet fleet("127.77.4", 1, kPort);
    ASSERT_TRUE(fleet.ok());
    const std::vector<std::string> rows = {fleet.ip(0)};
    ParamValues v;
    v.title = "BATCH7";
    v.mtu_mode = 1;
    v.mtu_text = "1000";
    v.ntp_enabled = true;
    v.zone_pos = 13;
    v.keyframe_text = "8";
    v.reboot_enabled = true;
    v.reboot_day = 7;
    v.reboot_hour = 4;
    // A skipping group sends nothing and still reports success.
    Operator op{{true}};
    ApplyGroupToAll(ParamGroup::kQuality, v, {}, rows, fleet.ip(0), op.prompts(), Fast());
    EXPECT_EQ(op.log.back(), "message:所有摄像机 画质/存储参数 设置成功！");
    EXPECT_TRUE(fleet.Received(0).empty());
    // Name, MTU, NTP, keyframe and auto reboot reach the edited camera too.
    for (ParamGroup g : {ParamGroup::kTitle, ParamGroup::kMtu, ParamGroup::kNtp, ParamGroup::kKeyframe, ParamGroup::kAutoReboot}) {
        Operator yes{{true}};
        ApplyGroupToAll(g, v, {}, rows, fleet.ip(0), yes.prompts(), Fast());
        EXPECT_EQ(yes.log.back(), "message:" + SuccessText(g));
    }
    EXPECT_TRUE(fleet.WaitReceived(0, "SetAutoReboot"));  // its connection closes at once
    EXPECT_EQ(fleet.Received(0), (std::vector<std::string>{"SetTitle", "SetMtu", "SetNtp", "SetKeyframeInterval", "SetAutoReboot"}));
    auto& cam = fleet.server(0);
    EXPECT_EQ(cam.Value("GetTitle").value("text", ""), "BATCH7");
    EXPECT_EQ(cam.Value("GetMtu"), (json{{"mode", 1}, {"mtu", 1460}}));
    EXPECT_EQ(cam.Value("GetNtp").value("zone", 0), 1);
    EXPECT_EQ(cam.Value("GetKeyframeInterval").value("value", 0), 8);
    EXPECT_EQ(cam.Value("GetAutoReboot"), (json{{"enabled", 1}, {"day", 7}, {"hour", 4}}));
}

// Three ways nothing is sent. A "no" ends the run with no message at all. With main_res_choice at
// −1, a "yes" still returns empty and shows nothing. A keyframe of 12, outside 1 to 8, is refused
// with a range message after the question.
TEST(config_ui_ApplyAll, NothingSentWithoutYesSelectionOrValidInterval) {
    test::SimFleet fleet("127.77.5", 2, kPort);
    ASSERT_TRUE(fleet.ok());
    const std::vector<std::string> rows = {fleet.ip(0), fleet.ip(1)};
    ParamValues v;
    v.keyframe_text = "12";
    v.main_res_choice = -1;

    Operator no{{false}};
    EXPECT_FALSE(ApplyGroupToAll(ParamGroup::kColour, v, {}, rows, fleet.ip(0), no.prompts(), Fast()));
    EXPECT_EQ(no.log, (std::vector<std::string>{"ask:色彩/码流/帧率参数 应用到所有摄像机？"}));

    Operator res{{true}};
    EXPECT_FALSE(ApplyGroupToAll(ParamGroup::kMainRes, v, {}, rows, fleet.ip(0), res.prompts(), Fast()));
    EXPECT_EQ(res.log, (std::vector<std::string>{"ask:主码流分辨率参数 应用到所有摄像机？"}));

    Operator key{{true}};
    EXPECT_FALSE(ApplyGroupToAll(ParamGroup::kKeyframe, v, {}, rows, fleet.ip(0), key.prompts(), Fast()));
    EXPECT_EQ(key.log, (std::vector<std::string>{"ask:关键帧间隔参数 应用到所有摄像机？",
                                                 "message:间隔时间范围 1 - 8 秒！请重新输入！"}));
    EXPECT_TRUE(fleet.Received(0).empty());
    EXPECT_TRUE(fleet.Received(1).empty());
}

TEST(config_ui_ApplyAll, MoreReachableCamerasThanTheOldTableHeld) {
    test::SimFleet fleet("127.77.6", 1, kPort);
    ASSERT_TRUE(fleet.ok());
    // The same address repeated 520 times makes 520 connections to one simulated camera at once.
    const std::vector<std::string> rows(520, fleet.ip(0));  // 520 connections held at once
    ParamValues v;
    v.title = "X";
    // RunApplyAll is called directly with no prompts, and an empty edited address means no row is
    // skipped.
    ApplyAllResult r = RunApplyAll(ParamGroup::kTitle, rows, "", GroupFrames(ParamGroup::kTitle, v, {}), Fast());
    EXPECT_EQ(r.sent, 520u);
    EXPECT_TRUE(r.all_reached());
    EXPECT_EQ(ResultText(ParamGroup::kTitle, r), "所有摄像机 名称参数 设置成功！");
    EXPECT_TRUE(fleet.WaitReceived(0, "SetTitle", 520));
}

}  // namespace
}  // namespace lp
