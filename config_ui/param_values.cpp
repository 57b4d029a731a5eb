/*
 * Fills ParamValues from a camera's get replies. LoadParams asks GetVersion first and derives a
 * LoadPlan from the version's rev and series. It then asks the fixed gets and the optional groups
 * the plan allows, handing each answered payload to ApplyReply. ApplyReply dispatches on the
 * command name and maps numbers into the ranges and list positions the controls show. A short or
 * undecodable reply leaves its fields as they were, except detect areas, which reset. The answered
 * set and the loaded flags record which values really came from the camera.
 */
#include "config_ui/param_values.h"

#include "command/value_maps.h"
#include "command/version_text.h"
#include "platform/wire_le.h"

#include <algorithm>

namespace lp {

namespace {

// An exact match against these series codes marks the older firmware line that PlanForVersion
// treats separately.
bool IsOlderLine(std::string_view series) {
    static constexpr std::string_view kOlder[] = {"08", "09", "10", "11", "12", "13", "17",
                                                  "18", "19", "20", "21", "23", "24"};
    return std::find(std::begin(kOlder), std::end(kOlder), series) != std::end(kOlder);
}

// Clamping in 64 bits before narrowing means a large unsigned reply value stays large instead of
// wrapping negative, so it lands on hi rather than lo.
int ClampInt(int64_t v, int lo, int hi) { return static_cast<int>(std::clamp<int64_t>(v, lo, hi)); }

// An OSD position byte to (shown, list position); corners outside 1 ... 4 select the first entry.
void OsdToControls(const OsdPosition& p, bool& shown, int& pos) {
    shown = p.shown;
    // Corners 1 ... 4 become list positions 0 ... 3, so corner 3 selects 左下角 (position 2); corner
    // 0 or 5 selects position 0.
    pos = (p.corner >= 1 && p.corner <= 4) ? p.corner - 1 : 0;
}

}  // namespace

LoadPlan PlanForVersion(std::string_view version) {
    LoadPlan p;
    p.rev = VersionRev(version);
    p.series = VersionSeries(version);
    p.noise_max = VersionAtLeast(p.rev, "00.00.02.09") ? 4 : 2;
    p.wide_dynamic = p.series == "16";
    if (IsOlderLine(p.series)) {
        p.older_line = true;
        // All three are cleared first, then only reboot (series 17 at or after the rev) and mtu
        // (the listed series) are turned back on, so series 08 loads none of exposure, reboot or
        // mtu.
        p.exposure = p.reboot = p.mtu = false;
        p.reboot = p.series == "17" && VersionAtLeast(p.rev, "00.00.22.17");
        static constexpr std::string_view kMtuLines[] = {"17", "18", "19", "21", "23", "24"};
        p.mtu = std::find(std::begin(kMtuLines), std::end(kMtuLines), p.series) != std::end(kMtuLines);
    } else {
        // Newer lines keep reboot and mtu at their default true; exposure is dropped only for
        // series 16 below rev 00.00.07.16.
        p.exposure = !(p.series == "16" && !VersionAtLeast(p.rev, "00.00.07.16"));
    }
    return p;
}

// Returns the resolution index itself, not its list position: with offered {2, 5} and current 7,
// the result is 2; with current 5 it is 5.
int ResolutionSelection(const ResolutionList& list) {
    auto offered = list.Offered();
    if (offered.empty()) return -1;
    if (std::find(offered.begin(), offered.end(), list.current) != offered.end()) return static_cast<int>(list.current);
    return static_cast<int>(offered.front());
}

void ApplyReply(std::string_view c, uint16_t index, std::span<const uint8_t> p, ParamValues& v) {
    // Both helpers read the first 4 bytes only; a shorter payload leaves the field unchanged.
    auto u32 = [&](int& out, int lo, int hi) {
        if (p.size() >= 4) out = ClampInt(GetU32(p, 0), lo, hi);
    };
    auto flag = [&](bool& out) {
        if (p.size() >= 4) out = GetU32(p, 0) != 0;
    };
    if (c == "GetVersion") {
        v.version = DecodeText(p);
    } else if (c == "GetTitle") {
        v.title = DecodeText(p);
    } else if (c == "GetTitlePos" || c == "GetTimePos") {
        OsdPosition o;
        if (!Decode(p, o)) return;
        if (c == "GetTitlePos") OsdToControls(o, v.title_shown, v.title_pos);
        else OsdToControls(o, v.time_shown, v.time_pos);
    } else if (c == "GetColour") {
        Decode(p, v.colour);
    } else if (c == "GetSceneMode") {
        // The indoor/outdoor radios are enabled only when the camera reports manual (automatic 0);
        // a failed decode keeps the previous state.
        if (Decode(p, v.scene)) v.scene_radios_enabled = v.scene.automatic == 0;
    } else if (c == "GetIrCut") {
        Decode(p, v.ir_cut);
    } else if (c == "GetNoiseLevel") {
        // The upper bound is whatever noise_max is stored, which LoadParams sets from the plan
        // before asking GetNoiseLevel.
        u32(v.noise, 0, v.noise_max);
    } else if (c == "GetMainResolutions" || c == "GetSubResolutions") {
        bool main = c == "GetMainResolutions";
        ResolutionList& list = main ? v.main_res : v.sub_res;
        // The choice is recomputed only when the list decodes, so a bad reply keeps both the list
        // and its choice.
        if (!Decode(p, list)) return;
        (main ? v.main_res_choice : v.sub_res_choice) = ResolutionSelection(list);
    } else if (c == "GetStream") {
        StreamParams s;
        if (!Decode(p, s)) return;
        // Index 0 is the main stream; any other index fills the sub-stream fields.
        if (index == 0) {
            v.main_frame_rate = FrameRateToPosition(s.frame_rate);
            v.main_bit_rate = MainBitRateToPosition(s.bit_rate);
        } else {
            v.sub_frame_rate = FrameRateToPosition(s.frame_rate);
            v.sub_bit_rate = SubBitRateToPosition(s.bit_rate);
        }
    } else if (c == "GetAutoMono") {
        flag(v.auto_mono);
    } else if (c == "GetSceneBrightness") {
        if (p.size() >= 4) v.scene_brightness = SceneBrightnessToPosition(GetI32(p, 0));
    } else if (c == "GetMotionSensitivity") {
        u32(v.motion_sensitivity, 0, 8);
    } else if (c == "GetWhiteLight") {
        flag(v.white_light);
    } else if (c == "GetMirror") {
        flag(v.mirror);
    } else if (c == "GetFlip") {
        flag(v.flip);
    } else if (c == "GetWideDynamic") {
        flag(v.wide_dynamic);
    } else if (c == "GetVideoCodec") {
        // Codec values 3 and above show "H.265", lower values "H.264".
        if (p.size() >= 4) v.codec = GetU32(p, 0) >= 3 ? 1 : 0;
    } else if (c == "GetAudioCodec") {
        AudioCodecReply a;
        if (Decode(p, a)) v.audio_codec = a.codec == 2 ? 1 : 0;
    } else if (c == "GetAudioSwitch") {
        flag(v.audio_on);
    } else if (c == "GetNtp") {
        NtpParams n;
        if (!Decode(p, n)) return;
        v.ntp_enabled = n.enabled;
        v.zone_pos = TimeZoneToPosition(n.zone);
        v.servers = n.servers;
    } else if (c == "GetWhiteBalance") {
        WhiteBalanceParams w;
        if (!Decode(p, w)) return;
        v.wb_mode = w.mode ? 1 : 0;
        // Gains are capped at 100 from above only.
        v.red_gain = std::min<int>(w.red_gain, 100);
        v.blue_gain = std::min<int>(w.blue_gain, 100);
    } else if (c == "GetAnalogGain") {
        u32(v.analog_gain, 1, 128);
    } else if (c == "GetExposureTime") {
        u32(v.exposure_time, 1, 40);
    } else if (c == "GetExposureComp") {
        u32(v.exposure_comp, 1, 40);
    } else if (c == "GetNightBoost") {
        flag(v.night_boost);
    } else if (c == "GetDefaultExposure") {
        flag(v.default_exposure);
    } else if (c == "GetNightSensitivity") {
        u32(v.night_sensitivity, 1, 5);
    } else if (c == "GetAutoReboot") {
        AutoRebootParams a;
        if (!Decode(p, a)) return;
        v.reboot_enabled = a.enabled != 0;
        // A day above 7 or an hour above 23 falls back to 0.
        v.reboot_day = a.day <= 7 ? a.day : 0;
        v.reboot_hour = a.hour <= 23 ? a.hour : 0;
    } else if (c == "GetMtu") {
        MtuParams m;
        if (!Decode(p, m)) return;
        v.mtu_mode = m.mode ? 1 : 0;
        v.mtu_text = std::to_string(m.mtu);
    } else if (c == "GetQualityMode") {
        // Any nonzero mode shows as 1 (存储优先).
        if (p.size() >= 4) v.quality = GetU32(p, 0) == 0 ? 0 : 1;
    } else if (c == "GetKeyframeInterval") {
        if (p.size() >= 4) v.keyframe_text = std::to_string(GetU32(p, 0));
    } else if (c == "GetMotionAreas" || c == "GetCoverAreas") {
        DetectAreas a;
        // Motion and cover replies both fill motion_areas; unlike the other gets, an unusable size
        // or failed decode resets the areas to defaults instead of keeping old ones.
        if (DetectAreasReplyUsable(p.size()) && Decode(p, a)) v.motion_areas = a;
        else v.motion_areas = DetectAreas{};
    }
}

bool LoadParams(const ParamQuery& query, ParamValues& v, std::vector<std::string>* asked,
                std::vector<LoadedReply>* replies) {
    // The key is "Name" for index 0 and "Name/index" otherwise, so the two stream gets give
    // "GetStream" and "GetStream/1". It goes to `asked` before the query, so failed gets are
    // listed too, while only answers reach answered, `replies` and ApplyReply.
    auto ask = [&](std::string_view name, uint16_t index = 0) {
        std::string key(name);
        if (index) key.append("/").append(std::to_string(index));
        if (asked) asked->push_back(key);
        auto p = query(name, index);
        if (!p) return false;
        v.answered.insert(std::move(key));
        if (replies) replies->push_back({std::string(name), index, *p});
        ApplyReply(name, index, *p, v);
        return true;
    };

    // Must be first: the plan below depends on v.version, which stays as it was when the get
    // fails.
    const bool version = ask("GetVersion");
    const LoadPlan plan = PlanForVersion(v.version);
    v.noise_max = plan.noise_max;
    // Re-clamps a value already held in case the new maximum is smaller.
    v.noise = std::min(v.noise, v.noise_max);
    v.function_list_enabled = !plan.older_line;

    for (std::string_view name : {"GetTitle", "GetTitlePos", "GetTimePos", "GetColour", "GetSceneMode", "GetIrCut",
                                  "GetNoiseLevel", "GetMainResolutions"})
        ask(name);
    ask("GetStream", 0);
    ask("GetStream", 1);
    for (std::string_view name : {"GetAutoMono", "GetSceneBrightness", "GetMotionSensitivity", "GetWhiteLight",
                                  "GetMirror", "GetFlip"})
        ask(name);
    if (plan.wide_dynamic) v.loaded.wide_dynamic = ask("GetWideDynamic");
    ask("GetVideoCodec");
    // GetAudioSwitch is asked only when GetAudioCodec answered.
    if (ask("GetAudioCodec")) v.loaded.audio_switch = ask("GetAudioSwitch");

    bool exposure = plan.exposure, reboot = plan.reboot, mtu = plan.mtu;
    if (!plan.older_line) {
        v.loaded.sub_res = ask("GetSubResolutions");
        v.loaded.ntp = ask("GetNtp");
        // On newer lines a failed GetNtp also skips GetAutoReboot, and white balance is asked only
        // when NTP answered.
        if (!v.loaded.ntp) reboot = false;
        else v.loaded.white_balance = ask("GetWhiteBalance");
    }
    if (exposure) {
        // The flag follows the plan, not the answers; whether each exposure get answered shows
        // only in v.answered.
        v.loaded.exposure = true;
        for (std::string_view name : {"GetAnalogGain", "GetExposureTime", "GetExposureComp", "GetNightBoost",
                                      "GetDefaultExposure", "GetNightSensitivity"})
            ask(name);
    }
    if (reboot) v.loaded.auto_reboot = ask("GetAutoReboot");
    if (mtu) v.loaded.mtu = ask("GetMtu");
    ask("GetQualityMode");
    ask("GetKeyframeInterval");
    ask("GetMotionAreas");  // the function list starts at "Detect"
    // Only GetVersion decides the result; other failures show in `asked` against v.answered and in
    // the loaded flags.
    return version;
}

}  // namespace lp
