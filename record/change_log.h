// The one door every change to a camera goes through. The runners (network settings, IP and MAC
// reassignment, upgrades, maintenance commands, parameter copies) call RecordChange once per camera
// when its outcome is known; the core installs the station's record as the sink, so the window, the
// menus and the command line all leave the same trace. Without a sink the call does nothing.
#pragma once

#include <string>

namespace lp {

// Results of a change.
inline constexpr char kChangeOk[] = "ok";
inline constexpr char kChangeFailed[] = "failed";
inline constexpr char kChangeUnreachable[] = "unreachable";
inline constexpr char kChangeRefused[] = "refused";

struct CameraChange {
    std::string operation;  // "ip", "mac", "upgrade", "format-sd", "alarm-voice", "reboot", "params:<group>"
    std::string ip;         // the camera's address when the operation started
    std::string mac;        // empty: the sink looks it up by ip
    std::string old_value;
    std::string new_value;
    std::string result;     // one of the kChange* words
    std::string detail;     // the message the operator saw, if any
};

class ChangeSink {
public:
    virtual ~ChangeSink() = default;
    virtual void Record(const CameraChange& change) = 0;
};

// Hands the change to the installed sink (from any thread).
void RecordChange(const CameraChange& change);

// Installs a sink for its lifetime; the sink installed last records. Removal waits for calls in
// progress, whatever order sinks are removed in.
class ScopedChangeSink {
public:
    explicit ScopedChangeSink(ChangeSink& sink);
    ~ScopedChangeSink();
    ScopedChangeSink(const ScopedChangeSink&) = delete;
    ScopedChangeSink& operator=(const ScopedChangeSink&) = delete;

private:
    ChangeSink* sink_;
};

}  // namespace lp
