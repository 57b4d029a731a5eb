/*
 * Tracks, per parameter group, the outcome of the dialog's own sets and writes them to the change
 * log once, on Close. Send counts a set as pending before queuing it, and Done, run on the
 * session's worker, settles it. Refused records an unsent change only while the group has no set
 * pending or tried. All state sits under mu_. After Close, closed_ makes Done and Refused record
 * nothing and makes a grouped Send drop its frame.
 */
#include "config_ui/param_change_record.h"

#include "record/change_log.h"

#include <algorithm>
#include <utility>

namespace lp {

namespace {

using G = ParamGroup;

// Every set the dialog sends, by the group whose box holds the control that sends it.
constexpr std::pair<std::string_view, ParamGroup> kSetGroups[] = {
    {"SetColour", G::kColour},
    {"SetNoiseLevel", G::kColour},
    {"SetSceneBrightness", G::kColour},
    {"SetStream", G::kColour},
    {"SetAutoMono", G::kNight},
    {"SetWhiteLight", G::kNight},
    {"SetMirror", G::kNight},
    {"SetFlip", G::kNight},
    {"SetWideDynamic", G::kNight},
    {"SetNightBoost", G::kNight},
    {"SetDefaultExposure", G::kNight},
    {"SetAnalogGain", G::kNight},
    {"SetExposureTime", G::kNight},
    {"SetExposureComp", G::kNight},
    {"SetNightSensitivity", G::kNight},
    {"SetSceneMode", G::kNight},
    {"SetMotionSensitivity", G::kMotion},
    {"SetMotionAreas", G::kMotion},
    {"SetCoverAreas", G::kMotion},
    {"SetIrCut", G::kIrCut},
    {"SetMainResolution", G::kMainRes},
    {"SetSubResolution", G::kSubRes},
    {"SetVideoCodec", G::kCodec},
    {"SetAudioCodec", G::kAudioCodec},
    {"SetAudioSwitch", G::kAudioSwitch},
    {"SetTitlePos", G::kOsdPos},
    {"SetTimePos", G::kOsdPos},
    {"SetTitle", G::kTitle},
    {"SetWhiteBalance", G::kWhiteBalance},
    {"SetMtu", G::kMtu},
    {"SetNtp", G::kNtp},
    {"SetQualityMode", G::kQuality},
    {"SetKeyframeInterval", G::kKeyframe},
    {"SetAutoReboot", G::kAutoReboot},
};

// Maps a send outcome to the log's result text. kFailed breaks out of the switch to the shared
// failed result.
const char* ResultOf(ParamSession::SendOutcome o) {
    switch (o) {
    case ParamSession::SendOutcome::kSent: return kChangeOk;
    case ParamSession::SendOutcome::kNotConnected: return kChangeUnreachable;
    case ParamSession::SendOutcome::kFailed: break;
    }
    return kChangeFailed;
}

}  // namespace

// Linear search of the table by exact command name.
std::optional<ParamGroup> GroupOfSet(std::string_view command) {
    for (const auto& [name, group] : kSetGroups)
        if (name == command) return group;
    return std::nullopt;
}

ParamChangeRecord::Change& ParamChangeRecord::ChangeOf(ParamGroup g) {
    // Groups are appended in the order first touched, which is the order Close writes them.
    auto it = std::find_if(changes_.begin(), changes_.end(), [g](const Change& c) { return c.group == g; });
    if (it != changes_.end()) return *it;
    Change c;
    c.group = g;
    return changes_.emplace_back(std::move(c));
}

void ParamChangeRecord::Send(ParamSession& session, SetFrame f) {
    // A frame with no command, or with a command no group sends, goes straight to the session with
    // no callback and leaves no record.
    const std::optional<ParamGroup> g = f.command ? GroupOfSet(f.command->name) : std::nullopt;
    if (!g) {
        session.Send(std::move(f));
        return;
    }
    {
        std::lock_guard lock(mu_);
        if (closed_) return;
        Change& c = ChangeOf(*g);
        ++c.pending;
        c.detail.clear();  // a refusal before this set is no longer the last word
    }
    // The callback captures this, so the record has to outlive any item still queued on the
    // session.
    session.Send(std::move(f), [this, g = *g](ParamSession::SendOutcome o) { Done(g, o); });
}

void ParamChangeRecord::Done(ParamGroup g, ParamSession::SendOutcome o) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    Change& c = ChangeOf(g);
    // Each set's callback decrements once, so pending is back to zero when every queued set of the
    // group has settled. The latest outcome overwrites earlier ones.
    --c.pending;
    c.tried = true;
    c.result = ResultOf(o);
}

void ParamChangeRecord::Refused(ParamGroup g, std::string message) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    Change& c = ChangeOf(g);
    // What the camera got is the group's last set: a refusal after it changed nothing.
    if (c.pending > 0 || c.tried) return;
    c.result = kChangeRefused;
    c.detail = std::move(message);
}

void ParamChangeRecord::Close(const std::string& ip) {
    std::vector<Change> changes;
    {
        std::lock_guard lock(mu_);
        if (closed_) return;
        closed_ = true;
        // Swapping the list out under the lock lets the log writes run without holding mu_.
        changes.swap(changes_);
    }
    for (const Change& c : changes) {
        // A set still queued when the session closed never went out.
        const char* result = c.pending > 0 ? kChangeFailed : c.result;
        // A group with no recorded outcome writes nothing.
        if (!result) continue;
        RecordChange({"params:" + std::string(GroupInfo(c.group).name), ip, "", "", "", result, c.detail});
    }
}

}  // namespace lp
