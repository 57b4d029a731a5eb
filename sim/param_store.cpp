/*
 * Keeps one encoded reply payload per get command and index, where indexed commands have slot 0
 * for main and 1 for sub. The constructor walks the catalogue's gets and encodes each fleet seed,
 * or the built-in default, through LayoutFromJson. Get hands out copies. Apply decodes a set,
 * rewrites the slot of its counterpart get and reports any side effect as a SetOutcome. Every
 * public method takes mu_; the private Slot and ApplyPtz run only under the lock that Apply
 * already holds.
 */
#include "sim/param_store.h"

#include "command/json/layout_json.h"
#include "command/param_structs.h"
#include "platform/wire_le.h"

#include <algorithm>
#include <cstdio>

namespace lp::sim {

using nlohmann::json;

namespace {

// A freshly built camera of a current line, before anyone touched it.
const json& Defaults() {
    // Each key is a get name without its "Get" prefix. The constructor calls at() for every
    // catalogue get, so a get with no entry here throws std::out_of_range. Array values serve
    // indexed gets as [main, sub].
    static const json d = {
        {"Version", "v00.00.08.16"},
        {"Colour", json::object()},
        {"NoiseLevel", 2},
        {"AutoMono", 0},
        {"Mirror", 0},
        {"Flip", 0},
        {"WhiteLight", 0},
        {"WideDynamic", 0},
        {"SceneBrightness", 0},
        {"SceneMode", {{"automatic", 1}, {"place", 0}}},
        {"ExposureTime", 10},
        {"AnalogGain", 32},
        {"ExposureComp", 20},
        {"NightBoost", 0},
        {"DefaultExposure", 1},
        {"NightSensitivity", 3},
        {"IrCut", {{"mode", 0}, {"state", 0}}},
        {"Stream", json::array({{{"frame_rate", 25}, {"bit_rate", 4096}}, {{"frame_rate", 25}, {"bit_rate", 1024}}})},
        {"MainResolutions", {{"candidates", {22, 21, nullptr, nullptr}}, {"current", 22}}},
        {"SubResolutions", {{"candidates", {4, 2, nullptr, nullptr}}, {"current", 4}}},
        {"VideoCodec", 2},
        {"AudioCodec", {{"codec", 0}}},
        {"AudioSwitch", 1},
        {"MotionSensitivity", 4},
        {"MotionAreas", json::object()},
        {"CoverAreas", json::object()},
        {"Title", "IPCAM"},
        {"TitlePos", {{"shown", 1}, {"corner", 1}}},
        {"TimePos", {{"shown", 1}, {"corner", 2}}},
        {"WhiteBalance", {{"mode", 0}, {"red_gain", 50}, {"blue_gain", 50}}},
        {"Mtu", {{"mode", 0}, {"mtu", 1460}}},
        {"Ntp", {{"enabled", 0}, {"zone", 8}, {"servers", {"pool.ntp.org", "", ""}}}},
        {"AutoReboot", {{"enabled", 0}, {"day", 7}, {"hour", 3}}},
        {"QualityMode", 0},
        {"KeyframeInterval", 2},
        {"Presets", {{"names", json::array()}}},
        {"CruiseTime", "5"},
        {"SdInfo", {{"first_mb", 30436}, {"second_mb", 30436}}},
    };
    return d;
}

// Drops the first three characters, so "GetMainResolution" becomes "MainResolution". Only get
// names are passed in.
std::string SeedKey(std::string_view get_name) { return std::string(get_name.substr(3)); }

// Only these five sets lead to a reboot, and only when the "restart_on_change" seed is true.
bool RestartsCamera(std::string_view name) {
    return name == "SetMainResolution" || name == "SetSubResolution" || name == "SetVideoCodec" ||
           name == "SetAudioCodec" || name == "SetAudioSwitch";
}

}  // namespace

ParamStore::ParamStore(const json& seeds) {
    const json empty = json::object();
    // A null or non-object seeds value is treated as an empty object, so every get falls back to
    // Defaults.
    const json& s = seeds.is_object() ? seeds : empty;
    restart_on_change_ = s.value("restart_on_change", false);
    alarm_voice_ = s.value("alarm_voice", 1) != 0;
    for (const CommandInfo& c : Catalogue()) {
        if (c.dir != Direction::kGet) continue;
        std::string key = SeedKey(c.name);
        const json& def = Defaults().at(key);
        const json& seed = s.contains(key) ? s.at(key) : def;
        // Indexed gets fill two slots and others one. The clamp below lets a one-element array
        // serve both main and sub.
        for (uint16_t index = 0; index < (c.indexed ? 2 : 1); ++index) {
            // An indexed seed may be a pair [main, sub] or one object for both.
            const json& v = seed.is_array() && c.indexed && !seed.empty() ? seed.at(std::min<size_t>(index, seed.size() - 1)) : seed;
            std::string why;
            auto bytes = LayoutFromJson(c.reply, v, &why);
            // An invalid seed is reported on stderr and replaced by the default for this index. If
            // that fails too, the slot holds an empty vector.
            if (!bytes) {
                std::fprintf(stderr, "camsim: seed %s ignored: %s\n", key.c_str(), why.c_str());
                const json& dv = def.is_array() ? def.at(index) : def;
                bytes = LayoutFromJson(c.reply, dv, &why);
            }
            values_[{std::string(c.name), index}] = bytes.value_or(std::vector<uint8_t>{});
        }
    }
}

// Returns a pointer into values_ without locking. The caller must already hold mu_ and must not
// keep the pointer past that.
std::vector<uint8_t>* ParamStore::Slot(std::string_view get_name, uint16_t index) {
    auto it = values_.find({std::string(get_name), index});
    return it == values_.end() ? nullptr : &it->second;
}

std::optional<std::vector<uint8_t>> ParamStore::Get(const CommandInfo& c, uint16_t index) const {
    std::lock_guard lock(mu_);
    // Indexes above 1 read the sub slot, and non-indexed commands always read index 0.
    auto it = values_.find({std::string(c.name), c.indexed ? static_cast<uint16_t>(index > 1 ? 1 : index) : 0});
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

json ParamStore::Value(const std::string& get_name, uint16_t index) const {
    const CommandInfo* c = FindCommand(get_name);
    if (!c) return nullptr;
    auto bytes = Get(*c, index);
    if (!bytes) return nullptr;
    // An unknown command, a missing slot or a payload that does not decode all give JSON null.
    return LayoutToJson(c->reply, *bytes).value_or(json(nullptr));
}

void ParamStore::SetVersion(const std::string& version) {
    const CommandInfo* c = FindCommand("GetVersion");
    // Encoding happens before taking the lock. A version that does not fit the reply layout leaves
    // the stored one unchanged.
    auto bytes = c ? LayoutFromJson(c->reply, json(version), nullptr) : std::nullopt;
    std::lock_guard lock(mu_);
    if (bytes) values_[{"GetVersion", 0}] = *bytes;
}

bool ParamStore::alarm_voice() const {
    std::lock_guard lock(mu_);
    return alarm_voice_;
}

bool ParamStore::cruising() const {
    std::lock_guard lock(mu_);
    return cruising_;
}

SetOutcome ParamStore::Apply(const CommandInfo& c, uint16_t index, std::span<const uint8_t> p) {
    std::lock_guard lock(mu_);
    SetOutcome out;
    const std::string_view name = c.name;
    // Same clamping as Get, so a set for index 3 changes the sub stream's value.
    if (c.indexed) index = index > 1 ? 1 : index;
    else index = 0;

    // The default outcome has an empty event, which the server does not log.
    if (name == "KeepAlive") return out;
    if (name == "Reboot") return {SetEffect::kReboot, {{"event", "reboot"}}};
    if (name == "AssignMac") {
        // Reads six payload bytes directly, relying on the length check that callers must already
        // have done.
        MacAddress mac{p[0], p[1], p[2], p[3], p[4], p[5]};
        return {SetEffect::kAssignMac, {{"event", "assign_mac"}, {"mac", MacText(mac)}}};
    }
    if (name == "FormatSd") {
        std::vector<uint8_t>* sd = Slot("GetSdInfo", 0);
        SdInfo info;
        if (sd && Decode(*sd, info)) {
            // With the defaults, 30436 M total gives 30436 M free after the format. An SdInfo that
            // does not decode is left unchanged.
            info.second_mb = info.first_mb;  // a fresh card is all free
            *sd = Encode(info);
        }
        return {SetEffect::kFormatSd, {{"event", "format_sd"}}};
    }
    if (name == "SetAlarmVoice") {
        // Any nonzero 32-bit value at offset 0 turns the voice on.
        alarm_voice_ = GetU32(p, 0) != 0;
        return {SetEffect::kAlarmVoice, {{"event", "alarm_voice"}, {"on", alarm_voice_}}};
    }
    if (name == "PtzAction") return ApplyPtz(p);

    std::vector<uint8_t>* slot = Slot(c.counterpart, index);
    // A set whose counterpart get has no slot changes nothing and is logged as ignored.
    if (!slot) return {SetEffect::kIgnored, {{"event", "ignored"}, {"command", name}}};

    if (name == "SetMainResolution" || name == "SetSubResolution") {
        ResolutionList list;
        Decode(*slot, list);
        uint32_t want = GetU32(p, 0);
        // With the default main list (22, 21), a request for 21 becomes current, while a request
        // for 5 is rejected and logged with index 5.
        auto offered = list.Offered();
        if (std::find(offered.begin(), offered.end(), want) == offered.end())
            return {SetEffect::kIgnored, {{"event", "resolution_not_offered"}, {"index", want}}};
        list.current = want;
        *slot = Encode(list);
    } else if (name == "SetAudioCodec") {
        *slot = Encode(AudioCodecReply{GetU32(p, 0)});
    } else if (name == "SetTitle") {
        *slot = EncodeTitle(DecodeText(p));
    } else if (slot->size() == p.size()) {
        // Any other set is copied byte for byte, but only when its payload is exactly as long as
        // the stored reply.
        slot->assign(p.begin(), p.end());
    } else {
        return {SetEffect::kIgnored, {{"event", "ignored"}, {"command", name}}};
    }
    // The new value is already stored when the reboot outcome is returned.
    if (restart_on_change_ && RestartsCamera(name)) return {SetEffect::kReboot, {{"event", "reboot"}, {"after", name}}};
    return out;
}

// Presets are kept by name: "add" takes the first free entry, "delete" frees the matching one.
SetOutcome ParamStore::ApplyPtz(std::span<const uint8_t> p) {
    PtzActionPayload a;
    // Runs under the lock Apply holds; the presets slot is decoded up front so any action can edit
    // the names.
    Decode(p, a);
    json ev{{"event", "ptz"}, {"action", a.action}, {"param", a.param}};
    std::vector<uint8_t>* slot = Slot("GetPresets", 0);
    PresetList presets;
    if (slot) Decode(*slot, presets);
    switch (a.action) {
        case 19:
            // A non-empty name that is not already present takes the first empty entry. When no
            // entry is empty, the name is dropped without an error.
            if (!a.param.empty() && std::find(presets.names.begin(), presets.names.end(), a.param) == presets.names.end()) {
                auto free = std::find(presets.names.begin(), presets.names.end(), std::string());
                if (free != presets.names.end()) *free = a.param;
            }
            break;
        case 20:
            // Every entry equal to the parameter is emptied, so duplicate names go together.
            for (std::string& n : presets.names)
                if (n == a.param) n.clear();
            break;
        case 23: cruising_ = true; break;
        case 24: cruising_ = false; break;
        case 27:
            // The cruise time is stored as the parameter's characters followed by a terminating
            // zero byte.
            if (std::vector<uint8_t>* ct = Slot("GetCruiseTime", 0)) {
                *ct = std::vector<uint8_t>(a.param.begin(), a.param.end());
                ct->push_back(0);
            }
            break;
        default: break;
    }
    // Re-encoded after every action, including ones that leave the list unchanged.
    if (slot) *slot = Encode(presets);
    return {SetEffect::kPtz, ev};
}

}  // namespace lp::sim
