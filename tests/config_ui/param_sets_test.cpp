// What the dialog's controls send: the payload builders as tables, and each group's frames in order.
#include "config_ui/param_sets.h"

#include "command/command_frame.h"
#include "platform/wire_le.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

std::vector<std::string> Names(const std::vector<SetFrame>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f.command ? std::string(f.command->name) : "?");
    return out;
}

TEST(config_ui_Sets, StreamTimeZoneMtuKeyframeOsd) {
    ParamValues v;
    // Stream: positions -> frame rate and bit rate words
    struct { int fps_pos, rate_pos; uint16_t index; uint32_t fps, kbps; } kStream[] = {
        {20, 0, 0, 25, 1024}, {0, 19, 0, 5, 20480}, {10, 7, 1, 15, 1024}, {20, 8, 1, 25, 2048}, {3, 0, 1, 8, 16}};
    for (auto c : kStream) {
        (c.index ? v.sub_frame_rate : v.main_frame_rate) = c.fps_pos;
        (c.index ? v.sub_bit_rate : v.main_bit_rate) = c.rate_pos;
        SetFrame f = StreamSet(v, c.index);
        StreamParams s;
        ASSERT_TRUE(Decode(f.payload, s));
        EXPECT_EQ(f.index, c.index);
        EXPECT_EQ(s.frame_rate, c.fps) << c.fps_pos;
        EXPECT_EQ(s.bit_rate, c.kbps) << c.rate_pos;
    }
    // Time zone: position - 12; no selection counts as position 20
    for (auto [pos, zone] : {std::pair{20, 8}, {0, -12}, {12, 0}, {24, 12}, {-1, 8}}) {
        v.zone_pos = pos;
        NtpParams n;
        ASSERT_TRUE(Decode(NtpSet(v).payload, n));
        EXPECT_EQ(n.zone, zone) << pos;
    }
    // MTU: outside 1024 ... 8192 becomes 1460
    for (auto [text, mtu] : {std::pair{"1000", 1460u}, {"1024", 1024u}, {"8192", 8192u}, {"8193", 1460u}, {"", 1460u}, {"abc", 1460u}}) {
        v.mtu_mode = 1;
        v.mtu_text = text;
        MtuParams m;
        ASSERT_TRUE(Decode(MtuSet(v).payload, m));
        EXPECT_EQ(m.mtu, mtu) << text;
        EXPECT_EQ(m.mode, 1u);
    }
    // Keyframe interval: 1 ... 8 only
    for (auto [text, ok] : {std::pair{"0", false}, {"9", false}, {"8", true}, {"1", true}, {"-3", false}, {"x", false}, {"12", false}}) {
        EXPECT_EQ(KeyframeInterval(text).has_value(), ok) << text;
    }
    EXPECT_EQ(*KeyframeInterval("8"), 8u);
    // OSD byte: shown -> bit 7, position + 1 in the low bits
    EXPECT_EQ(OsdByte(true, 0), 0x81);
    EXPECT_EQ(OsdByte(false, 3), 0x04);
    EXPECT_EQ(OsdByte(true, 2), 0x83);
    EXPECT_EQ(OsdSet(false, true, 1).payload, std::vector<uint8_t>{0x82});
    EXPECT_EQ(OsdSet(false, true, 1).command->name, "SetTimePos");
}

TEST(config_ui_Sets, ResolutionSameIndexSendsNothing) {
    ResolutionList last;
    last.candidates = {22, 21, ResolutionList::kAbsent, ResolutionList::kAbsent};
    last.current = 22;
    EXPECT_FALSE(ResolutionSet(true, last, 22));
    EXPECT_FALSE(ResolutionSet(true, last, -1));
    auto f = ResolutionSet(false, last, 21);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->command->name, "SetSubResolution");
    EXPECT_EQ(GetU32(f->payload, 0), 21u);
}

TEST(config_ui_Sets, GroupFramesInOrderWithTheirExceptions) {
    ParamValues v;
    DetectAreas areas;
    areas.areas[0] = {0.25f, 0.25f, 0.5f, 0.5f};
    EXPECT_EQ(Names(GroupFrames(ParamGroup::kColour, v, areas)),
              (std::vector<std::string>{"SetColour", "SetNoiseLevel", "SetSceneBrightness", "SetStream", "SetStream"}));
    EXPECT_EQ(Names(GroupFrames(ParamGroup::kNight, v, areas)),
              (std::vector<std::string>{"SetAutoMono", "SetWhiteLight", "SetMirror", "SetFlip", "SetNightBoost",
                                        "SetDefaultExposure", "SetNightSensitivity", "SetExposureComp", "SetAnalogGain",
                                        "SetExposureTime"}));
    // Motion: sensitivity 2 when out of range; the areas go as motion areas whatever the list shows,
    // then an all-zero cover set.
    v.motion_sensitivity = 11;
    v.cover_function = true;
    auto m = GroupFrames(ParamGroup::kMotion, v, areas);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"SetMotionSensitivity", "SetMotionAreas", "SetCoverAreas"}));
    EXPECT_EQ(GetU32(m[0].payload, 0), 2u);
    EXPECT_EQ(m[1].payload, Encode(areas));
    EXPECT_EQ(m[2].payload, Encode(DetectAreas{}));
    // IR-cut: automatic -> (0, day); manual -> the checked state
    v.ir_cut = {0, 1};
    EXPECT_EQ(GroupFrames(ParamGroup::kIrCut, v, areas)[0].payload, (std::vector<uint8_t>{0, 0}));
    v.ir_cut = {1, 1};
    EXPECT_EQ(GroupFrames(ParamGroup::kIrCut, v, areas)[0].payload, (std::vector<uint8_t>{1, 1}));
    // Codec words
    v.codec = 1;
    v.audio_codec = 1;
    v.audio_on = false;
    EXPECT_EQ(GetU32(GroupFrames(ParamGroup::kCodec, v, areas)[0].payload, 0), 4u);
    EXPECT_EQ(GetU32(GroupFrames(ParamGroup::kAudioCodec, v, areas)[0].payload, 0), 2u);
    EXPECT_EQ(GetU32(GroupFrames(ParamGroup::kAudioSwitch, v, areas)[0].payload, 0), 0u);
    // Nothing to send: no resolution selected; keyframe out of range
    GroupFramesError err;
    v.main_res_choice = -1;
    EXPECT_TRUE(GroupFrames(ParamGroup::kMainRes, v, areas, &err).empty());
    EXPECT_EQ(err, GroupFramesError::kNoSelection);
    v.keyframe_text = "12";
    EXPECT_TRUE(GroupFrames(ParamGroup::kKeyframe, v, areas, &err).empty());
    EXPECT_EQ(err, GroupFramesError::kKeyframeRange);
    // Name: at most 40 characters read, 39 bytes sent
    v.title = std::string(60, 'N');
    auto t = GroupFrames(ParamGroup::kTitle, v, areas);
    EXPECT_EQ(t[0].payload.size(), 40u);
    EXPECT_EQ(t[0].payload.back(), 0);
    // Auto reboot: negative positions count as 0
    v.reboot_enabled = true;
    v.reboot_day = -1;
    v.reboot_hour = -1;
    EXPECT_EQ(GroupFrames(ParamGroup::kAutoReboot, v, areas)[0].payload, (std::vector<uint8_t>{1, 0, 0}));
}

}  // namespace
}  // namespace lp
