/*
 * Holds the camera command table, where each entry pairs a name and a one-byte code with its
 * direction, whether it is indexed, the layouts and byte lengths of request and reply, reply size
 * bounds, its get/set counterpart and a short meaning. The lookups scan that constant array front
 * to back, so nothing here keeps mutable state and no call order is required. LayoutSize and
 * LayoutName turn a Layout into a payload byte count or a printable label, taking struct payload
 * sizes from the parameter structs' kSize constants. ReplyFrameLimit picks the byte limit for a
 * command's reply.
 */
#include "command/command_catalogue.h"

#include "command/command_socket.h"
#include "command/param_structs.h"

namespace lp {

namespace {

using D = Direction;
using L = Layout;

// Gets are sent without payload unless a zero-filled request is listed; sets get no reply.
constexpr CommandInfo kCatalogue[] = {
    // name, code, dir, indexed, request, req len, reply, reply max, reply min, counterpart, meaning
    {"GetVersion", 0x67, D::kGet, false, L::kNone, 6, L::kText, 260, 12, "", "firmware version text"},
    {"KeepAlive", 0xFA, D::kSet, false, L::kNone, 6, L::kNone, 0, 0, "", "keeps the dialog connection open"},
    {"SetColour", 0x61, D::kSet, false, L::kColour, 11, L::kNone, 0, 0, "GetColour", "picture colour"},
    {"GetColour", 0x62, D::kGet, false, L::kNone, 6, L::kColour, 0, 0, "SetColour", "picture colour"},
    {"SetNoiseLevel", 0x68, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetNoiseLevel", "noise reduction 0 ... 4"},
    {"GetNoiseLevel", 0x69, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetNoiseLevel", "noise reduction"},
    {"SetAutoMono", 0x6D, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetAutoMono", "automatic colour to black-and-white 0/1"},
    {"GetAutoMono", 0x6E, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetAutoMono", "automatic colour to black-and-white"},
    {"SetMirror", 0x77, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetMirror", "mirror image 0/1"},
    {"GetMirror", 0x78, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetMirror", "mirror image"},
    {"SetFlip", 0x79, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetFlip", "flip image 0/1"},
    {"GetFlip", 0x7A, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetFlip", "flip image"},
    {"SetWhiteLight", 0x83, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetWhiteLight", "white-light lamp 0/1"},
    {"GetWhiteLight", 0x84, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetWhiteLight", "white-light lamp"},
    {"GetWideDynamic", 0x92, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetWideDynamic", "wide dynamic range"},
    {"SetWideDynamic", 0x93, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetWideDynamic", "wide dynamic range 0/1"},
    {"SetSceneBrightness", 0x71, D::kSet, false, L::kI32, 10, L::kNone, 0, 0, "GetSceneBrightness", "ambient brightness -2 ... +2"},
    {"GetSceneBrightness", 0x72, D::kGet, false, L::kNone, 6, L::kI32, 0, 0, "SetSceneBrightness", "ambient brightness"},
    {"SetSceneMode", 0x64, D::kSet, false, L::kSceneMode, 8, L::kNone, 0, 0, "GetSceneMode", "indoor / outdoor"},
    {"GetSceneMode", 0x65, D::kGet, false, L::kNone, 6, L::kSceneMode, 0, 0, "SetSceneMode", "indoor / outdoor"},
    {"SetExposureTime", 0x9A, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetExposureTime", "exposure time 1 ... 40"},
    {"GetExposureTime", 0x9B, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetExposureTime", "exposure time"},
    {"SetAnalogGain", 0x9C, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetAnalogGain", "analog gain 1 ... 128"},
    {"GetAnalogGain", 0x9D, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetAnalogGain", "analog gain"},
    {"SetExposureComp", 0x9E, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetExposureComp", "exposure compensation 1 ... 40"},
    {"GetExposureComp", 0x9F, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetExposureComp", "exposure compensation"},
    {"SetNightBoost", 0xA3, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetNightBoost", "night-vision enhancement 0/1"},
    {"GetNightBoost", 0xA4, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetNightBoost", "night-vision enhancement"},
    {"SetDefaultExposure", 0xA5, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetDefaultExposure", "default exposure processing 0/1"},
    {"GetDefaultExposure", 0xA6, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetDefaultExposure", "default exposure processing"},
    {"SetNightSensitivity", 0xAD, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetNightSensitivity", "night sensitivity 1 ... 5"},
    {"GetNightSensitivity", 0xAE, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetNightSensitivity", "night sensitivity"},
    {"SetIrCut", 0x87, D::kSet, false, L::kIrCut, 8, L::kNone, 0, 0, "GetIrCut", "IR-cut filter"},
    {"GetIrCut", 0x88, D::kGet, false, L::kNone, 6, L::kIrCut, 0, 0, "SetIrCut", "IR-cut filter"},
    {"SetStream", 0x6B, D::kSet, true, L::kStream, 54, L::kNone, 0, 0, "GetStream", "frame rate and bit rate"},
    {"GetStream", 0x6C, D::kGet, true, L::kNone, 6, L::kStream, 0, 0, "SetStream", "frame rate and bit rate"},
    {"SetMainResolution", 0x85, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetMainResolutions", "main resolution index; the camera restarts"},
    {"GetMainResolutions", 0x86, D::kGet, false, L::kNone, 6, L::kResolutionList, 0, 0, "SetMainResolution", "main resolutions offered and in use"},
    {"GetSubResolutions", 0xAB, D::kGet, false, L::kNone, 6, L::kResolutionList, 0, 0, "SetSubResolution", "sub resolutions offered and in use"},
    {"SetSubResolution", 0xAC, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetSubResolutions", "sub resolution index; the camera restarts"},
    {"GetVideoCodec", 0xC2, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetVideoCodec", "1 or 2 H.264, 3 or 4 H.265"},
    {"SetVideoCodec", 0xC3, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetVideoCodec", "2 H.264, 4 H.265; the camera restarts"},
    {"GetAudioCodec", 0xC5, D::kGet, false, L::kNone, 6, L::kAudioCodec, 0, 0, "SetAudioCodec", "0 or 1 G.711 A-law, 2 mu-law"},
    {"SetAudioCodec", 0xC6, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetAudioCodec", "0 A-law, 2 mu-law; the camera restarts"},
    {"GetAudioSwitch", 0xC7, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetAudioSwitch", "audio 1 on, 0 off"},
    {"SetAudioSwitch", 0xC8, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetAudioSwitch", "audio on/off; the camera restarts"},
    {"SetMotionSensitivity", 0x75, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetMotionSensitivity", "motion sensitivity 0 ... 8"},
    {"GetMotionSensitivity", 0x76, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetMotionSensitivity", "motion sensitivity"},
    {"SetMotionAreas", 0x5C, D::kSet, false, L::kDetectAreas, 70, L::kNone, 0, 0, "GetMotionAreas", "motion-detection areas"},
    {"GetMotionAreas", 0x5D, D::kGet, false, L::kNone, 6, L::kDetectAreas, 256, 0, "SetMotionAreas", "motion-detection areas"},
    {"SetCoverAreas", 0xA7, D::kSet, false, L::kDetectAreas, 70, L::kNone, 0, 0, "GetCoverAreas", "privacy-cover areas"},
    {"GetCoverAreas", 0xA8, D::kGet, false, L::kNone, 6, L::kDetectAreas, 256, 0, "SetCoverAreas", "privacy-cover areas"},
    {"GetTitle", 0x51, D::kGet, false, L::kZeros, 70, L::kText, 256, 0, "SetTitle", "on-screen camera name"},
    {"SetTitle", 0x52, D::kSet, false, L::kTitle, 0, L::kNone, 0, 0, "GetTitle", "on-screen camera name, at most 39 bytes"},
    {"GetTitlePos", 0xB3, D::kGet, false, L::kZeros, 56, L::kOsdPosition, 256, 0, "SetTitlePos", "name position"},
    {"SetTitlePos", 0xB4, D::kSet, false, L::kOsdPosition, 7, L::kNone, 0, 0, "GetTitlePos", "name position"},
    {"GetTimePos", 0xB1, D::kGet, false, L::kZeros, 56, L::kOsdPosition, 256, 0, "SetTimePos", "on-screen clock position"},
    {"SetTimePos", 0xB2, D::kSet, false, L::kOsdPosition, 7, L::kNone, 0, 0, "GetTimePos", "on-screen clock position"},
    {"GetWhiteBalance", 0xD1, D::kGet, false, L::kNone, 6, L::kWhiteBalance, 0, 0, "SetWhiteBalance", "white balance"},
    {"SetWhiteBalance", 0xD2, D::kSet, false, L::kWhiteBalance, 14, L::kNone, 0, 0, "GetWhiteBalance", "white balance"},
    {"GetMtu", 0xA9, D::kGet, false, L::kNone, 6, L::kMtu, 128, 0, "SetMtu", "largest transfer unit"},
    {"SetMtu", 0xAA, D::kSet, false, L::kMtu, 14, L::kNone, 0, 0, "GetMtu", "largest transfer unit"},
    {"GetNtp", 0xD3, D::kGet, false, L::kNone, 6, L::kNtp, 512, 0, "SetNtp", "network time"},
    {"SetNtp", 0xD4, D::kSet, false, L::kNtp, 206, L::kNone, 0, 0, "GetNtp", "network time"},
    {"GetAutoReboot", 0xD5, D::kGet, false, L::kNone, 6, L::kAutoReboot, 256, 0, "SetAutoReboot", "automatic reboot"},
    {"SetAutoReboot", 0xD6, D::kSet, false, L::kAutoReboot, 9, L::kNone, 0, 0, "GetAutoReboot", "automatic reboot"},
    {"GetQualityMode", 0xD7, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetQualityMode", "0 picture quality first, other storage first"},
    {"SetQualityMode", 0xD8, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetQualityMode", "0 picture quality first, 1 storage first"},
    {"GetKeyframeInterval", 0xE7, D::kGet, false, L::kNone, 6, L::kU32, 0, 0, "SetKeyframeInterval", "keyframe interval, seconds"},
    {"SetKeyframeInterval", 0xE8, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "GetKeyframeInterval", "keyframe interval 1 ... 8 s"},
    {"PtzAction", 0x6F, D::kSet, false, L::kPtzAction, 26, L::kNone, 0, 0, "", "pan/tilt/zoom/focus, presets and cruise"},
    {"GetPresets", 0x70, D::kGet, false, L::kNone, 6, L::kPresets, 1024, 0, "", "PTZ preset names"},
    {"GetCruiseTime", 0xC4, D::kGet, false, L::kZeros, 16, L::kText, 128, 0, "", "PTZ cruise time"},
    {"FormatSd", 0xCF, D::kSet, false, L::kZeros, 7, L::kNone, 0, 0, "", "format the SD card"},
    {"GetSdInfo", 0x7F, D::kGet, false, L::kNone, 6, L::kSdInfo, 0, 0, "", "SD card capacity, MB"},
    {"SetAlarmVoice", 0x06, D::kSet, false, L::kU32, 10, L::kNone, 0, 0, "", "alarm voice 1 on, 0 off"},
    {"Reboot", 0x82, D::kSet, false, L::kNone, 6, L::kNone, 0, 0, "", "restart the camera"},
    {"AssignMac", 0xFB, D::kSet, false, L::kMac, 12, L::kNone, 0, 0, "", "write the camera's MAC address"},
    {"FirmwareUpload", 0x66, D::kOther, false, L::kUpload, 0, L::kUpload, 0, 0, "", "firmware upload"},
};

}  // namespace

// Exposes the whole table in declaration order. The array has static storage, so the span stays
// valid for the life of the program and holds exactly the entries both FindCommand overloads
// search.
std::span<const CommandInfo> Catalogue() { return kCatalogue; }

// Linear scan comparing each entry's name for exact, case-sensitive equality. It returns the first
// match or nullptr, so an unknown name or an empty one gives nullptr. The returned pointer points
// into the static table and is never freed by the caller.
const CommandInfo* FindCommand(std::string_view name) {
    for (const CommandInfo& c : kCatalogue)
        if (c.name == name) return &c;
    return nullptr;
}

// Same scan, keyed on the one-byte code. The first entry carrying that code wins, and a code not
// in the table, such as 0x00, gives nullptr. A Set and its Get use different codes (0x61
// SetColour, 0x62 GetColour), so a code alone picks the direction.
const CommandInfo* FindCommand(uint8_t code) {
    for (const CommandInfo& c : kCatalogue)
        if (c.code == code) return &c;
    return nullptr;
}

// Fixed payload size in bytes for a layout: 4 for the 32-bit integers, 6 for a MAC, otherwise the
// matching parameter struct's kSize. In the table, the u32 and i32 sets list a request length of
// 10 and AssignMac lists 12, each exactly this size more than the 6 of the commands sent without
// payload.
size_t LayoutSize(Layout layout) {
    switch (layout) {
        case L::kU32: case L::kI32: return 4;
        case L::kColour: return ColourParams::kSize;
        case L::kStream: return StreamParams::kSize;
        case L::kResolutionList: return ResolutionList::kSize;
        case L::kDetectAreas: return DetectAreas::kSize;
        case L::kIrCut: return IrCutParams::kSize;
        case L::kSceneMode: return SceneMode::kSize;
        case L::kOsdPosition: return OsdPosition::kSize;
        case L::kWhiteBalance: return WhiteBalanceParams::kSize;
        case L::kMtu: return MtuParams::kSize;
        case L::kNtp: return NtpParams::kSize;
        case L::kAutoReboot: return AutoRebootParams::kSize;
        case L::kPtzAction: return PtzActionPayload::kSize;
        case L::kPresets: return PresetList::kSize;
        case L::kSdInfo: return SdInfo::kSize;
        case L::kAudioCodec: return AudioCodecReply::kSize;
        case L::kMac: return 6;
        // Layouts with no fixed size fall here and give 0: none, text, name and upload, and also
        // zero bytes. Entries using zero bytes list differing request lengths (70, 56, 16, 7), so
        // the length of a zero-filled request is carried by the entry, not by this function.
        default: return 0;
    }
}

// Printable label for a layout. The switch has no default, so an enumerator not listed leaves the
// switch and reaches the fallback below.
std::string_view LayoutName(Layout layout) {
    switch (layout) {
        case L::kNone: return "none";
        case L::kZeros: return "zero bytes";
        case L::kU32: return "u32";
        case L::kI32: return "i32";
        case L::kText: return "text";
        case L::kTitle: return "name";
        case L::kColour: return "ColourParams";
        case L::kStream: return "StreamParams";
        case L::kResolutionList: return "ResolutionList";
        case L::kDetectAreas: return "DetectAreas";
        case L::kIrCut: return "IrCutParams";
        case L::kSceneMode: return "SceneMode";
        case L::kOsdPosition: return "OsdPosition";
        case L::kWhiteBalance: return "WhiteBalanceParams";
        case L::kMtu: return "MtuParams";
        case L::kNtp: return "NtpParams";
        case L::kAutoReboot: return "AutoRebootParams";
        case L::kPtzAction: return "PtzAction payload";
        case L::kPresets: return "presets";
        case L::kSdInfo: return "SD info";
        case L::kAudioCodec: return "audio codec";
        case L::kMac: return "MAC address";
        case L::kUpload: return "upload";
    }
    // Reached for any value that matches no case, for example an integer cast to Layout outside
    // the listed enumerators.
    return "?";
}

// A zero reply_max means the entry sets no bound of its own, so the shared kMaxReplyFrame applies.
// For example, GetVersion lists 260 and gets 260, while GetColour lists 0 and gets kMaxReplyFrame.
// Only the upper bound is chosen here; the entry's reply min is not consulted.
size_t ReplyFrameLimit(const CommandInfo& c) { return c.reply_max ? c.reply_max : kMaxReplyFrame; }

}  // namespace lp
