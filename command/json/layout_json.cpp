/*
 * Converts between command payload bytes and JSON in both directions, and turns CLI words into
 * that JSON. LayoutToJson decodes a received payload according to its Layout. FromJsonOrThrow
 * builds request bytes from JSON, checking the type and range of each field and using a per-field
 * default for any field that is missing. LayoutFromJson wraps it so that a bad field becomes error
 * text instead of an exception. LayoutArgsToJson maps positional CLI words onto the field names
 * FromJsonOrThrow reads, so a command line goes from words to JSON to bytes, and LayoutArgsHelp
 * gives the matching usage text.
 */
#include "command/json/layout_json.h"

#include "command/param_structs.h"
#include "command/value_maps.h"
#include "command/version_text.h"
#include "platform/gbk.h"
#include "platform/wire_le.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace lp {

using nlohmann::json;

namespace {

// Thrown by the helpers below with a message meant for the user; LayoutFromJson and
// LayoutArgsToJson catch it and pass why on to the caller.
struct BadInput {
    std::string why;
};

// Integer field of j (or j itself when key is empty) within lo ... hi; def when absent.
int64_t Int(const json& j, const char* key, int64_t def, int64_t lo, int64_t hi) {
    const json* v = &j;
    if (key) {
        if (!j.is_object() || !j.contains(key)) return def;
        v = &j.at(key);
    }
    // A boolean is read as 1 or 0, so "shown": true passes the 0 to 1 range.
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    int64_t n;
    // Unsigned JSON numbers are compared with hi before the cast to int64_t, so a value above
    // INT64_MAX cannot wrap to a negative number that would slip past lo.
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) throw BadInput{std::string(key ? key : "value") + " out of range"};
        n = static_cast<int64_t>(u);
    } else if (v->is_number_integer()) {
        n = v->get<int64_t>();
    } else {
        // Floating-point numbers and strings are refused even when they hold a whole number, such
        // as 3.0 or "3".
        throw BadInput{std::string(key ? key : "value") + " must be an integer"};
    }
    if (n < lo || n > hi) throw BadInput{std::string(key ? key : "value") + " out of range"};
    return n;
}

// Unlike Int there is no caller default: a missing key or a non-object j gives 0.0f. Non-finite
// values and values beyond ±1e30 are refused, which keeps the cast to float finite.
float Float(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key)) return 0.0f;
    const json& v = j.at(key);
    if (!v.is_number()) throw BadInput{std::string(key) + " must be a number"};
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 1e30) throw BadInput{std::string(key) + " out of range"};
    return static_cast<float>(d);
}

// Returns the JSON string as it is. A missing key gives empty text, and a value that is not a
// string throws.
std::string Text(const json& j, const char* key) {
    const json* v = &j;
    if (key) {
        if (!j.is_object() || !j.contains(key)) return {};
        v = &j.at(key);
    }
    if (!v->is_string()) throw BadInput{std::string(key ? key : "value") + " must be a text"};
    return v->get<std::string>();
}

// Upper bounds for unsigned 8-, 16- and 32-bit fields, plus the signed 32-bit range, held as
// int64_t so they fit Int's lo and hi parameters.
constexpr int64_t kU8 = 0xFF, kU16 = 0xFFFF, kU32 = 0xFFFFFFFFLL;
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min(), kI32Max = std::numeric_limits<int32_t>::max();

// Lists every candidate slot, showing kAbsent as null. It also gives the current code, plus the
// codes Offered() returns and the current one as ResolutionText.
json ResolutionsJson(const ResolutionList& r) {
    json cands = json::array();
    for (uint32_t c : r.candidates) cands.push_back(c == ResolutionList::kAbsent ? json(nullptr) : json(c));
    json texts = json::array();
    for (uint32_t c : r.Offered()) texts.push_back(std::string(ResolutionText(c)));
    return {{"candidates", cands}, {"current", r.current}, {"offered", texts},
            {"current_text", std::string(ResolutionText(r.current))}};
}

json AreasJson(const DetectAreas& a) {
    json out = json::array();
    for (const DetectArea& x : a.areas)
        out.push_back({{"left", x.left}, {"top", x.top}, {"right", x.right}, {"bottom", x.bottom}});
    return {{"areas", out}};
}

// Wraps the out-parameter Decode so that each case can test one optional; it gives nullopt
// whenever Decode returns false.
template <typename T>
std::optional<T> As(std::span<const uint8_t> p) {
    T v;
    if (!Decode(p, v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<json> LayoutToJson(Layout layout, std::span<const uint8_t> p) {
    switch (layout) {
        // Layouts with nothing to decode give an empty object, whatever the payload holds.
        case Layout::kNone: case Layout::kZeros: case Layout::kUpload: return json::object();
        case Layout::kU32:
            // Only the first 4 bytes are read, so a longer payload is still accepted.
            if (p.size() < 4) return std::nullopt;
            return json{{"value", GetU32(p, 0)}};
        case Layout::kI32:
            if (p.size() < 4) return std::nullopt;
            return json{{"value", GetI32(p, 0)}};
        case Layout::kText: case Layout::kTitle: return json{{"text", DecodeText(p)}};
        case Layout::kColour: {
            auto v = As<ColourParams>(p);
            if (!v) return std::nullopt;
            return json{{"brightness", v->brightness}, {"contrast", v->contrast}, {"saturation", v->saturation},
                        {"hue", v->hue}, {"sharpness", v->sharpness}};
        }
        case Layout::kStream: {
            auto v = As<StreamParams>(p);
            if (!v) return std::nullopt;
            return json{{"frame_rate", v->frame_rate}, {"bit_rate", v->bit_rate}};
        }
        case Layout::kResolutionList: {
            auto v = As<ResolutionList>(p);
            if (!v) return std::nullopt;
            return ResolutionsJson(*v);
        }
        case Layout::kDetectAreas: {
            auto v = As<DetectAreas>(p);
            if (!v) return std::nullopt;
            return AreasJson(*v);
        }
        case Layout::kIrCut: {
            auto v = As<IrCutParams>(p);
            if (!v) return std::nullopt;
            return json{{"mode", v->mode}, {"state", v->state}};
        }
        case Layout::kSceneMode: {
            auto v = As<SceneMode>(p);
            if (!v) return std::nullopt;
            return json{{"automatic", v->automatic}, {"place", v->place}};
        }
        case Layout::kOsdPosition: {
            auto v = As<OsdPosition>(p);
            if (!v) return std::nullopt;
            return json{{"shown", v->shown}, {"corner", v->corner}};
        }
        case Layout::kWhiteBalance: {
            auto v = As<WhiteBalanceParams>(p);
            if (!v) return std::nullopt;
            return json{{"mode", v->mode}, {"red_gain", v->red_gain}, {"blue_gain", v->blue_gain}};
        }
        case Layout::kMtu: {
            auto v = As<MtuParams>(p);
            if (!v) return std::nullopt;
            return json{{"mode", v->mode}, {"mtu", v->mtu}};
        }
        case Layout::kNtp: {
            auto v = As<NtpParams>(p);
            if (!v) return std::nullopt;
            return json{{"enabled", v->enabled}, {"zone", v->zone}, {"servers", v->servers}};
        }
        case Layout::kAutoReboot: {
            auto v = As<AutoRebootParams>(p);
            if (!v) return std::nullopt;
            return json{{"enabled", v->enabled}, {"day", v->day}, {"hour", v->hour}};
        }
        case Layout::kPtzAction: {
            auto v = As<PtzActionPayload>(p);
            if (!v) return std::nullopt;
            return json{{"action", v->action}, {"param", v->param}};
        }
        case Layout::kPresets: {
            auto v = As<PresetList>(p);
            if (!v) return std::nullopt;
            return json{{"names", v->names}};
        }
        case Layout::kSdInfo: {
            auto v = As<SdInfo>(p);
            if (!v) return std::nullopt;
            return json{{"first_mb", v->first_mb}, {"second_mb", v->second_mb}, {"text", SdInfoText(*v)}};
        }
        case Layout::kAudioCodec: {
            auto v = As<AudioCodecReply>(p);
            if (!v) return std::nullopt;
            return json{{"codec", v->codec}};
        }
        case Layout::kMac:
            if (p.size() < 6) return std::nullopt;
            // The first six payload bytes form the address; any further bytes are ignored.
            return json{{"mac", MacText({p[0], p[1], p[2], p[3], p[4], p[5]})}};
    }
    // Reached only for a Layout value outside the enumerators.
    return std::nullopt;
}

static std::vector<uint8_t> FromJsonOrThrow(Layout layout, const json& j) {
    // Writes v low byte first; for example, 0x01020304 becomes 04 03 02 01.
    auto u32 = [](uint32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                    static_cast<uint8_t>(v >> 24)};
    };
    // Scalar layouts accept either {"value": n} or a bare number, because a null key makes Int
    // read j itself.
    const char* value_key = j.is_object() ? "value" : nullptr;
    switch (layout) {
        case Layout::kNone: case Layout::kUpload: return {};
        case Layout::kZeros: return {};  // the caller sizes zero requests from the catalogue
        // The range starts at INT32_MIN, so a negative value is stored as its two's-complement
        // pattern: -1 and 4294967295 both become FF FF FF FF.
        case Layout::kU32: return u32(static_cast<uint32_t>(Int(j, value_key, 0, kI32Min, kU32)));
        case Layout::kI32: return u32(static_cast<uint32_t>(static_cast<int32_t>(Int(j, value_key, 0, kI32Min, kI32Max))));
        case Layout::kText: {
            std::string t = Utf8ToGbk(Text(j, j.is_object() ? "text" : nullptr));  // GBK on the wire
            // The text is cut at its first embedded NUL (find returns npos when there is none, so
            // min keeps the full size), and one terminating NUL is appended; for example, "ab\0c"
            // becomes 61 62 00.
            t.resize(std::min(t.size(), t.find('\0')));
            std::vector<uint8_t> b(t.begin(), t.end());
            b.push_back(0);
            return b;
        }
        case Layout::kTitle: return EncodeTitle(Text(j, j.is_object() ? "text" : nullptr));
        case Layout::kColour:
            return Encode(ColourParams{static_cast<int>(Int(j, "brightness", 0, -5, 5)), static_cast<int>(Int(j, "contrast", 0, -5, 5)),
                                       static_cast<int>(Int(j, "saturation", 0, -5, 5)), static_cast<int>(Int(j, "hue", 0, -5, 5)),
                                       static_cast<int>(Int(j, "sharpness", 0, -5, 5))});
        case Layout::kStream:
            // A request holding only {"frame_rate": 15} still sends a bit_rate of 1024.
            return Encode(StreamParams{static_cast<uint32_t>(Int(j, "frame_rate", 25, 0, kU32)),
                                       static_cast<uint32_t>(Int(j, "bit_rate", 1024, 0, kU32))});
        case Layout::kResolutionList: {
            ResolutionList r;
            // Candidate slots not given in the list keep ResolutionList's initial values. A null
            // entry sends kAbsent, and -1 is also allowed, becoming 0xFFFFFFFF after the cast.
            if (j.is_object() && j.contains("candidates")) {
                const json& c = j.at("candidates");
                if (!c.is_array() || c.size() > 4) throw BadInput{"candidates must be a list of at most 4"};
                for (size_t i = 0; i < c.size(); ++i)
                    r.candidates[i] = c[i].is_null() ? ResolutionList::kAbsent
                                                     : static_cast<uint32_t>(Int(c[i], nullptr, 0, -1, kU32));
            }
            r.current = static_cast<uint32_t>(Int(j, "current", 0, 0, kU32));
            return Encode(r);
        }
        case Layout::kDetectAreas: {
            DetectAreas a;
            // At most 4 areas are taken. Unlisted areas keep DetectAreas' initial values, and a
            // coordinate missing from a listed area becomes 0.0.
            if (j.is_object() && j.contains("areas")) {
                const json& arr = j.at("areas");
                if (!arr.is_array() || arr.size() > 4) throw BadInput{"areas must be a list of at most 4"};
                for (size_t i = 0; i < arr.size(); ++i)
                    a.areas[i] = {Float(arr[i], "left"), Float(arr[i], "top"), Float(arr[i], "right"), Float(arr[i], "bottom")};
            }
            return Encode(a);
        }
        case Layout::kIrCut:
            return Encode(IrCutParams{static_cast<uint8_t>(Int(j, "mode", 0, 0, kU8)), static_cast<uint8_t>(Int(j, "state", 0, 0, kU8))});
        case Layout::kSceneMode:
            return Encode(SceneMode{static_cast<uint8_t>(Int(j, "automatic", 1, 0, kU8)), static_cast<uint8_t>(Int(j, "place", 0, 0, kU8))});
        case Layout::kOsdPosition:
            // shown is reduced to a bool, and corner defaults to 1 with a cap of 0x7F.
            return Encode(OsdPosition{Int(j, "shown", 0, 0, 1) != 0, static_cast<uint8_t>(Int(j, "corner", 1, 0, 0x7F))});
        case Layout::kWhiteBalance:
            return Encode(WhiteBalanceParams{static_cast<uint32_t>(Int(j, "mode", 0, 0, kU32)),
                                             static_cast<uint16_t>(Int(j, "red_gain", 0, 0, kU16)),
                                             static_cast<uint16_t>(Int(j, "blue_gain", 0, 0, kU16))});
        case Layout::kMtu:
            return Encode(MtuParams{static_cast<uint32_t>(Int(j, "mode", 0, 0, kU32)), static_cast<uint32_t>(Int(j, "mtu", 1460, 0, kU32))});
        case Layout::kNtp: {
            NtpParams n;
            // enabled accepts any 32-bit value, but only zero versus non-zero reaches the struct;
            // zone defaults to 8.
            n.enabled = Int(j, "enabled", 0, 0, kU32) != 0;
            n.zone = static_cast<int32_t>(Int(j, "zone", 8, kI32Min, kI32Max));
            if (j.is_object() && j.contains("servers")) {
                const json& s = j.at("servers");
                if (!s.is_array() || s.size() > 3) throw BadInput{"servers must be a list of at most 3"};
                // Each server must be a string, and server slots not listed keep NtpParams'
                // initial values.
                for (size_t i = 0; i < s.size(); ++i) n.servers[i] = Text(s[i], nullptr);
            }
            return Encode(n);
        }
        case Layout::kAutoReboot:
            return Encode(AutoRebootParams{static_cast<uint8_t>(Int(j, "enabled", 0, 0, kU8)), static_cast<uint8_t>(Int(j, "day", 0, 0, kU8)),
                                           static_cast<uint8_t>(Int(j, "hour", 0, 0, kU8))});
        case Layout::kPtzAction: {
            std::string param = Text(j, "param");
            // size() counts UTF-8 bytes, so a multi-byte character uses more than one of the
            // kParamField - 1 allowed places.
            if (param.size() > PtzActionPayload::kParamField - 1) throw BadInput{"param longer than 15 characters"};
            return Encode(PtzActionPayload{static_cast<uint32_t>(Int(j, "action", 0, 0, kU32)), param});
        }
        case Layout::kPresets: {
            PresetList p;
            if (j.is_object() && j.contains("names")) {
                const json& n = j.at("names");
                if (!n.is_array() || n.size() > PresetList::kEntries) throw BadInput{"names must be a list of at most 16"};
                // A null name becomes empty text, and slots past the list keep PresetList's
                // initial values.
                for (size_t i = 0; i < n.size(); ++i) p.names[i] = n[i].is_null() ? std::string() : Text(n[i], nullptr);
            }
            return Encode(p);
        }
        case Layout::kSdInfo:
            return Encode(SdInfo{static_cast<uint32_t>(Int(j, "first_mb", 0, 0, kU32)), static_cast<uint32_t>(Int(j, "second_mb", 0, 0, kU32))});
        case Layout::kAudioCodec:
            return Encode(AudioCodecReply{static_cast<uint32_t>(Int(j, j.is_object() ? "codec" : nullptr, 0, 0, kU32))});
        case Layout::kMac: {
            // Accepts {"mac": "..."} or a bare string; ParseMac decides which textual forms are
            // accepted.
            auto mac = ParseMac(Text(j, j.is_object() ? "mac" : nullptr));
            if (!mac) throw BadInput{"MAC address must look like 00:11:22:33:44:55"};
            return {mac->begin(), mac->end()};
        }
    }
    return {};
}

// Turns both BadInput and nlohmann's own exceptions, such as a type error, into nullopt. The
// message goes into *error when error is given.
std::optional<std::vector<uint8_t>> LayoutFromJson(Layout layout, const json& j, std::string* error) {
    try {
        return FromJsonOrThrow(layout, j);
    } catch (const BadInput& e) {
        if (error) *error = e.why;
    } catch (const json::exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

namespace {

// A CLI word as a JSON number when it reads as one, otherwise as text.
json Word(const std::string& w) {
    // An empty word stays text. A "0x" prefix switches strtoll to base 16, so "0x10" gives 16; any
    // other word is read in base 10.
    if (w.empty()) return w;
    errno = 0;
    char* end = nullptr;
    bool hex = w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X');
    long long n = std::strtoll(w.c_str(), &end, hex ? 16 : 10);
    // A word that strtoll cannot take whole, such as "1.5" or one beyond the range of long long,
    // is retried as a double.
    if (errno == 0 && end && *end == '\0') return n;
    errno = 0;
    double d = std::strtod(w.c_str(), &end);
    // Words that are neither, such as "auto" or "1.5x", stay text, and Int or Float reject them
    // later where a number is needed.
    if (errno == 0 && end && *end == '\0' && std::isfinite(d)) return d;
    return w;
}

// Pairs words with names in order. Fewer words leave the later names absent, so FromJsonOrThrow
// applies its defaults: Zip({"mode","mtu"}, {"1"}) gives {"mode":1}, and mtu then defaults to
// 1460.
json Zip(std::initializer_list<const char*> names, std::span<const std::string> words) {
    if (words.size() > names.size()) throw BadInput{"too many values"};
    json o = json::object();
    size_t i = 0;
    for (const char* n : names) {
        if (i == words.size()) break;
        o[n] = Word(words[i++]);
    }
    return o;
}

}  // namespace

std::optional<json> LayoutArgsToJson(Layout layout, std::span<const std::string> w, std::string* error) {
    try {
        switch (layout) {
            case Layout::kNone: case Layout::kZeros: case Layout::kUpload:
                if (!w.empty()) throw BadInput{"this command takes no value"};
                return json::object();
            case Layout::kU32: case Layout::kI32:
                if (w.size() != 1) throw BadInput{"one value expected"};
                // The value keeps the type Word gives it, so "-3" becomes a number while "abc"
                // stays text and later fails in Int as a non-integer.
                return json{{"value", Word(w[0])}};
            case Layout::kText: case Layout::kTitle: {
                std::string t;
                // All words are joined with single spaces, so text split up by the shell comes
                // back as one string; with no words the text is empty.
                for (size_t i = 0; i < w.size(); ++i) t += (i ? " " : "") + w[i];
                return json{{"text", t}};
            }
            case Layout::kMac:
                if (w.size() != 1) throw BadInput{"one MAC address expected"};
                return json{{"mac", w[0]}};
            case Layout::kColour: return Zip({"brightness", "contrast", "saturation", "hue", "sharpness"}, w);
            case Layout::kStream: return Zip({"frame_rate", "bit_rate"}, w);
            case Layout::kIrCut: return Zip({"mode", "state"}, w);
            case Layout::kSceneMode: return Zip({"automatic", "place"}, w);
            case Layout::kOsdPosition: return Zip({"shown", "corner"}, w);
            case Layout::kWhiteBalance: return Zip({"mode", "red_gain", "blue_gain"}, w);
            case Layout::kMtu: return Zip({"mode", "mtu"}, w);
            case Layout::kAutoReboot: return Zip({"enabled", "day", "hour"}, w);
            case Layout::kSdInfo: return Zip({"first_mb", "second_mb"}, w);
            case Layout::kAudioCodec: return Zip({"codec"}, w);
            case Layout::kPtzAction: {
                if (w.empty() || w.size() > 2) throw BadInput{"ACTION [PARAM] expected"};
                json o{{"action", Word(w[0])}};
                // param is always set, empty when omitted, and stays text even when it looks like
                // a number.
                o["param"] = w.size() == 2 ? w[1] : std::string();
                return o;
            }
            case Layout::kNtp: {
                // Up to 5 words are taken: the first two fill enabled and zone, and the rest
                // become up to three servers kept as text. For example, "1 8 a b" gives servers
                // ["a","b"].
                if (w.size() > 5) throw BadInput{"too many values"};
                json o = Zip({"enabled", "zone"}, w.subspan(0, std::min<size_t>(w.size(), 2)));
                json s = json::array();
                for (size_t i = 2; i < w.size(); ++i) s.push_back(w[i]);
                o["servers"] = s;
                return o;
            }
            case Layout::kDetectAreas: {
                // Words come in groups of four, one area per group, with at most 16 words in all;
                // for example, 8 words make two areas.
                if (w.size() > 16 || w.size() % 4 != 0) throw BadInput{"up to four areas of LEFT TOP RIGHT BOTTOM expected"};
                json areas = json::array();
                for (size_t i = 0; i < w.size(); i += 4)
                    areas.push_back(Zip({"left", "top", "right", "bottom"}, w.subspan(i, 4)));
                return json{{"areas", areas}};
            }
            case Layout::kResolutionList: {
                // The first word is current, and up to four more become candidates, matching the
                // four slots FromJsonOrThrow accepts.
                if (w.empty() || w.size() > 5) throw BadInput{"CURRENT [CANDIDATE...] expected"};
                json c = json::array();
                for (size_t i = 1; i < w.size(); ++i) c.push_back(Word(w[i]));
                return json{{"current", Word(w[0])}, {"candidates", c}};
            }
            case Layout::kPresets: {
                if (w.size() > PresetList::kEntries) throw BadInput{"at most 16 names"};
                // Names are kept as text rather than run through Word, so a name such as "1" stays
                // "1".
                return json{{"names", std::vector<std::string>(w.begin(), w.end())}};
            }
        }
    } catch (const BadInput& e) {
        if (error) *error = e.why;
    }
    return std::nullopt;
}

// Gives the usage text for each layout's CLI words, in the order LayoutArgsToJson reads them.
// Layouts without an entry, such as those taking no value, return empty text.
std::string_view LayoutArgsHelp(Layout layout) {
    switch (layout) {
        case Layout::kU32: case Layout::kI32: return "VALUE";
        case Layout::kTitle: case Layout::kText: return "TEXT";
        case Layout::kMac: return "MAC";
        case Layout::kColour: return "BRIGHTNESS CONTRAST SATURATION HUE SHARPNESS (-5..5)";
        case Layout::kStream: return "FRAME_RATE BIT_RATE_KBPS";
        case Layout::kIrCut: return "MODE(1 manual) STATE(1 night)";
        case Layout::kSceneMode: return "AUTOMATIC PLACE(1 indoor)";
        case Layout::kOsdPosition: return "SHOWN CORNER(1..4)";
        case Layout::kWhiteBalance: return "MODE RED_GAIN BLUE_GAIN";
        case Layout::kMtu: return "MODE MTU";
        case Layout::kNtp: return "ENABLED ZONE [SERVER...]";
        case Layout::kAutoReboot: return "ENABLED DAY HOUR";
        case Layout::kPtzAction: return "ACTION [PARAM]";
        case Layout::kDetectAreas: return "[LEFT TOP RIGHT BOTTOM]x0..4 (fractions)";
        default: return "";
    }
}

}  // namespace lp
