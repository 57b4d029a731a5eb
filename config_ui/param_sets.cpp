/*
 * Builds the set frames that the dialog and the copy-to-all run send. Each helper clamps or maps a
 * dialog value, encodes it as raw bytes or through the parameter structs, and pairs it with the
 * catalogue command found by name. GroupFrames gives a group's frames in send order, or an empty
 * list plus an error when the dialog holds no sendable value. GroupGets lists the gets a group's
 * values are read from, and GroupLoaded checks that all of them answered.
 */
#include "config_ui/param_sets.h"

#include "command/param_structs.h"
#include "command/value_maps.h"
#include "platform/wire_le.h"

#include <algorithm>

namespace lp {

namespace {

// A four-byte payload holding x, written by PutU32 at offset 0.
std::vector<uint8_t> U32(uint32_t x) {
    std::vector<uint8_t> b(4);
    PutU32(b, 0, x);
    return b;
}

// Keeps at most n bytes; a shorter string is copied whole.
std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, std::min(s.size(), n))); }

}  // namespace

SetFrame MakeSet(std::string_view name, std::vector<uint8_t> payload, uint16_t index) {
    // FindCommand can give null for an unknown name. The frame keeps the null, and
    // ParamSession::Send then reports the frame as failed.
    return SetFrame{FindCommand(name), index, std::move(payload)};
}

SetFrame MakeSetU32(std::string_view name, uint32_t value) { return MakeSet(name, U32(value)); }

SetFrame ColourSet(const ParamValues& v) { return MakeSet("SetColour", Encode(v.colour)); }
// Noise is clamped to 0..noise_max before the cast, so a negative value goes out as 0.
SetFrame NoiseSet(const ParamValues& v) { return MakeSetU32("SetNoiseLevel", static_cast<uint32_t>(std::clamp(v.noise, 0, v.noise_max))); }

SetFrame SceneBrightnessSet(const ParamValues& v) {
    std::vector<uint8_t> b(4);
    // Written as a signed 32-bit value, unlike the other single-value sets here, which go through
    // MakeSetU32.
    PutI32(b, 0, SceneBrightnessToWire(v.scene_brightness));
    return MakeSet("SetSceneBrightness", std::move(b));
}

SetFrame StreamSet(const ParamValues& v, uint16_t index) {
    StreamParams s;
    // Index 0 takes the main stream's rates and any other index the sub stream's; each stream has
    // its own bit-rate mapping.
    if (index == 0) {
        s.frame_rate = FrameRateToWire(v.main_frame_rate);
        s.bit_rate = MainBitRateToWire(v.main_bit_rate);
    } else {
        s.frame_rate = FrameRateToWire(v.sub_frame_rate);
        s.bit_rate = SubBitRateToWire(v.sub_bit_rate);
    }
    return MakeSet("SetStream", Encode(s), index);
}

// The mode and state bytes go into IrCutParams unchanged; GroupFrames picks them.
SetFrame IrCutSet(uint8_t mode, uint8_t state) { return MakeSet("SetIrCut", Encode(IrCutParams{mode, state})); }

uint8_t OsdByte(bool shown, int position) {
    // Bit 7 is the shown flag and the low bits hold the position plus one. Shown at position 2
    // gives 0x83; hidden at position 9 clamps to 3 and gives 0x04.
    return static_cast<uint8_t>((shown ? 0x80 : 0) | (std::clamp(position, 0, 3) + 1));
}

SetFrame OsdSet(bool title, bool shown, int position) {
    // One call sends either the title or the time position, as a single-byte payload.
    return MakeSet(title ? "SetTitlePos" : "SetTimePos", {OsdByte(shown, position)});
}

// The name is cut where it goes on the wire: 39 GBK bytes, never inside a character.
SetFrame TitleSet(std::string_view text) { return MakeSet("SetTitle", EncodeTitle(text)); }

SetFrame WhiteBalanceSet(const ParamValues& v) {
    WhiteBalanceParams w;
    w.mode = v.wb_mode ? 1 : 0;
    // Both gains are clamped to 0..100. The mode goes out as 1 when wb_mode is true and 0
    // otherwise.
    w.red_gain = static_cast<uint16_t>(std::clamp(v.red_gain, 0, 100));
    w.blue_gain = static_cast<uint16_t>(std::clamp(v.blue_gain, 0, 100));
    return MakeSet("SetWhiteBalance", Encode(w));
}

SetFrame MtuSet(const ParamValues& v) {
    MtuParams m;
    m.mode = v.mtu_mode ? 1 : 0;
    // Only the first 15 bytes of the text reach MtuFromText.
    m.mtu = MtuFromText(Cut(v.mtu_text, 15));
    return MakeSet("SetMtu", Encode(m));
}

SetFrame NtpSet(const ParamValues& v) {
    NtpParams n;
    n.enabled = v.ntp_enabled;
    n.zone = TimeZoneToWire(v.zone_pos);  // no selection or out of range counts as position 20
    n.servers = v.servers;  // each cut to 63 GBK bytes on the wire, on a character boundary
    return MakeSet("SetNtp", Encode(n));
}

SetFrame AutoRebootSet(const ParamValues& v) {
    AutoRebootParams a;
    a.enabled = v.reboot_enabled ? 1 : 0;
    // The day is clamped to 0..7 and the hour to 0..23 before narrowing to a byte.
    a.day = static_cast<uint8_t>(std::clamp(v.reboot_day, 0, 7));
    a.hour = static_cast<uint8_t>(std::clamp(v.reboot_hour, 0, 23));
    return MakeSet("SetAutoReboot", Encode(a));
}

// Any quality other than 0 goes out as 1.
SetFrame QualitySet(const ParamValues& v) { return MakeSetU32("SetQualityMode", v.quality == 0 ? 0 : 1); }

// Reads the first 31 bytes leniently: leading spaces or tabs, an optional sign, then digits up to
// the first non-digit. Only 1 to 8 pass, so " 5x" gives 5, while "0", "9", "-5" and an empty text
// give nullopt.
std::optional<uint32_t> KeyframeInterval(std::string_view text) {
    std::string_view t = text.substr(0, std::min<size_t>(text.size(), 31));
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    bool neg = false;
    // The minus sign is read only in order to reject the text; "-5" fails even though its digits
    // are in range.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    int64_t n = 0;
    bool any = false;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        any = true;
        // Accumulation stops once n reaches 1000, so a long digit run cannot overflow and still
        // fails the range check. For "123456", n stops at 1234.
        if (n < 1000) n = n * 10 + (t[i] - '0');
    }
    if (!any || neg || n < 1 || n > 8) return std::nullopt;
    return static_cast<uint32_t>(n);
}

// One encoder serves both area kinds; only the command differs.
SetFrame AreasSet(bool cover, const DetectAreas& areas) {
    return MakeSet(cover ? "SetCoverAreas" : "SetMotionAreas", Encode(areas));
}

// The first SceneMode field is written as 0 on every call; only the place varies.
SetFrame SceneModeSet(uint8_t place) { return MakeSet("SetSceneMode", Encode(SceneMode{0, place})); }

std::optional<SetFrame> ResolutionSet(bool main, const ResolutionList& last_read, int chosen) {
    // Gives no frame when nothing is chosen or when the choice equals the resolution last read, so
    // an unchanged selection sends nothing.
    if (chosen < 0 || static_cast<uint32_t>(chosen) == last_read.current) return std::nullopt;
    return MakeSetU32(main ? "SetMainResolution" : "SetSubResolution", static_cast<uint32_t>(chosen));
}

// Video codec choice 1 goes out as 4 and any other as 2. In the next line, audio codec 1 goes out
// as 2 and any other as 0.
SetFrame CodecSet(const ParamValues& v) { return MakeSetU32("SetVideoCodec", v.codec == 1 ? 4 : 2); }
SetFrame AudioCodecSet(const ParamValues& v) { return MakeSetU32("SetAudioCodec", v.audio_codec == 1 ? 2 : 0); }
SetFrame AudioSwitchSet(const ParamValues& v) { return MakeSetU32("SetAudioSwitch", v.audio_on ? 1 : 0); }

std::vector<SetFrame> GroupFrames(ParamGroup g, const ParamValues& v, const DetectAreas& areas, GroupFramesError* error) {
    // The error is reset first, so the caller can test it whichever group ran.
    if (error) *error = GroupFramesError::kNone;
    auto fail = [&](GroupFramesError e) {
        if (error) *error = e;
        return std::vector<SetFrame>{};
    };
    // Wraps a checkbox as a 0/1 four-byte set.
    auto flag = [](std::string_view name, bool on) { return MakeSetU32(name, on ? 1 : 0); };
    switch (g) {
        case ParamGroup::kColour:
            // Five frames: colour, noise and scene brightness, then stream 0 and stream 1,
            // matching GetStream and GetStream/1 in GroupGets.
            return {ColourSet(v), NoiseSet(v), SceneBrightnessSet(v), StreamSet(v, 0), StreamSet(v, 1)};
        case ParamGroup::kNight:  // wide dynamic range is set one camera at a time
            // Ten single-value sets. SetSceneMode, which the table in param_change_record.cpp also
            // puts in the night group, is not among them either.
            return {flag("SetAutoMono", v.auto_mono),
                    flag("SetWhiteLight", v.white_light),
                    flag("SetMirror", v.mirror),
                    flag("SetFlip", v.flip),
                    flag("SetNightBoost", v.night_boost),
                    flag("SetDefaultExposure", v.default_exposure),
                    MakeSetU32("SetNightSensitivity", static_cast<uint32_t>(v.night_sensitivity)),
                    MakeSetU32("SetExposureComp", static_cast<uint32_t>(v.exposure_comp)),
                    MakeSetU32("SetAnalogGain", static_cast<uint32_t>(v.analog_gain)),
                    MakeSetU32("SetExposureTime", static_cast<uint32_t>(v.exposure_time))};
        case ParamGroup::kMotion: {
            // A sensitivity outside 0..8 is replaced by 2.
            uint32_t sens = (v.motion_sensitivity < 0 || v.motion_sensitivity > 8) ? 2 : v.motion_sensitivity;
            // The motion areas go out as passed in. The cover areas are sent as a
            // default-constructed DetectAreas, not taken from the dialog.
            return {MakeSetU32("SetMotionSensitivity", sens), AreasSet(false, areas), AreasSet(true, DetectAreas{})};
        }
        case ParamGroup::kIrCut:
            // automatic gives (automatic, day); manual gives the checked state
            return {v.ir_cut.mode == 0 ? IrCutSet(0, 0) : IrCutSet(1, v.ir_cut.state ? 1 : 0)};
        case ParamGroup::kMainRes:
        case ParamGroup::kSubRes: {
            int chosen = g == ParamGroup::kMainRes ? v.main_res_choice : v.sub_res_choice;
            // Unlike ResolutionSet, the choice is sent even when it matches the value last read;
            // only a missing selection fails.
            if (chosen < 0) return fail(GroupFramesError::kNoSelection);
            return {MakeSetU32(g == ParamGroup::kMainRes ? "SetMainResolution" : "SetSubResolution",
                               static_cast<uint32_t>(chosen))};
        }
        case ParamGroup::kCodec: return {CodecSet(v)};
        case ParamGroup::kAudioCodec: return {AudioCodecSet(v)};
        case ParamGroup::kAudioSwitch: return {AudioSwitchSet(v)};
        case ParamGroup::kOsdPos:
            return {OsdSet(true, v.title_shown, v.title_pos), OsdSet(false, v.time_shown, v.time_pos)};
        case ParamGroup::kTitle: return {TitleSet(v.title)};
        case ParamGroup::kWhiteBalance: return {WhiteBalanceSet(v)};
        case ParamGroup::kMtu: return {MtuSet(v)};
        case ParamGroup::kNtp: return {NtpSet(v)};
        case ParamGroup::kQuality: return {QualitySet(v)};
        case ParamGroup::kKeyframe: {
            auto k = KeyframeInterval(v.keyframe_text);
            // A text outside 1..8 fails the whole group with kKeyframeRange and no frames.
            if (!k) return fail(GroupFramesError::kKeyframeRange);
            return {MakeSetU32("SetKeyframeInterval", *k)};
        }
        case ParamGroup::kAutoReboot: return {AutoRebootSet(v)};
    }
    // Reached only for a value outside the enum; gives no frames and leaves the error at kNone.
    return {};
}

// The name lists are static, so the returned spans stay valid after the function returns.
std::span<const std::string_view> GroupGets(ParamGroup g) {
    using namespace std::string_view_literals;
    static constexpr std::string_view kColour[] = {"GetColour"sv, "GetNoiseLevel"sv, "GetSceneBrightness"sv,
                                                   "GetStream"sv, "GetStream/1"sv};
    static constexpr std::string_view kNight[] = {"GetAutoMono"sv,       "GetWhiteLight"sv,      "GetMirror"sv,
                                                  "GetFlip"sv,           "GetNightBoost"sv,      "GetDefaultExposure"sv,
                                                  "GetNightSensitivity"sv, "GetExposureComp"sv,  "GetAnalogGain"sv,
                                                  "GetExposureTime"sv};
    static constexpr std::string_view kMotion[] = {"GetMotionSensitivity"sv, "GetMotionAreas"sv};
    static constexpr std::string_view kIrCut[] = {"GetIrCut"sv};
    static constexpr std::string_view kMainRes[] = {"GetMainResolutions"sv};
    static constexpr std::string_view kSubRes[] = {"GetSubResolutions"sv};
    static constexpr std::string_view kCodec[] = {"GetVideoCodec"sv};
    static constexpr std::string_view kAudioCodec[] = {"GetAudioCodec"sv};
    static constexpr std::string_view kAudioSwitch[] = {"GetAudioSwitch"sv};
    static constexpr std::string_view kOsdPos[] = {"GetTitlePos"sv, "GetTimePos"sv};
    static constexpr std::string_view kTitle[] = {"GetTitle"sv};
    static constexpr std::string_view kWhiteBalance[] = {"GetWhiteBalance"sv};
    static constexpr std::string_view kMtu[] = {"GetMtu"sv};
    static constexpr std::string_view kNtp[] = {"GetNtp"sv};
    static constexpr std::string_view kQuality[] = {"GetQualityMode"sv};
    static constexpr std::string_view kKeyframe[] = {"GetKeyframeInterval"sv};
    static constexpr std::string_view kAutoReboot[] = {"GetAutoReboot"sv};
    switch (g) {
        case ParamGroup::kColour: return kColour;
        case ParamGroup::kNight: return kNight;
        case ParamGroup::kMotion: return kMotion;
        case ParamGroup::kIrCut: return kIrCut;
        case ParamGroup::kMainRes: return kMainRes;
        case ParamGroup::kSubRes: return kSubRes;
        case ParamGroup::kCodec: return kCodec;
        case ParamGroup::kAudioCodec: return kAudioCodec;
        case ParamGroup::kAudioSwitch: return kAudioSwitch;
        case ParamGroup::kOsdPos: return kOsdPos;
        case ParamGroup::kTitle: return kTitle;
        case ParamGroup::kWhiteBalance: return kWhiteBalance;
        case ParamGroup::kMtu: return kMtu;
        case ParamGroup::kNtp: return kNtp;
        case ParamGroup::kQuality: return kQuality;
        case ParamGroup::kKeyframe: return kKeyframe;
        case ParamGroup::kAutoReboot: return kAutoReboot;
    }
    // Reached only for a value outside the enum; gives an empty span.
    return {};
}

// A single unanswered get, such as GetStream/1 for the colour group, makes the whole group count
// as not loaded.
bool GroupLoaded(ParamGroup g, const ParamValues& v) {
    for (std::string_view get : GroupGets(g))
        if (!v.Answered(get)) return false;
    return true;
}

}  // namespace lp
