/*
 * Holds the per-camera helpers the services share. SimLog writes one JSON line per frame or event
 * under its own mutex. SimCamera's firmware accessors guard their strings with the camera's mu.
 * StartInNetns runs a service body on a thread that first switches into the camera's network
 * namespace.
 */
#include "sim/sim_camera.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace lp::sim {

SimLog::SimLog(const std::string& path) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

SimLog::~SimLog() {
    if (file_) std::fclose(file_);
}

void SimLog::Write(const nlohmann::json& entry) {
    // The replace handler substitutes invalid UTF-8 instead of throwing, since notes and user
    // names can hold received bytes.
    std::string line = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mu_);
    std::FILE* f = file_ ? file_ : stderr;
    std::fprintf(f, "%s\n", line.c_str());
    // Flushed on every line, so the log can be read while camsim runs.
    std::fflush(f);
}

// Lowercase, two digits per byte: {0x5a, 0x01} gives "5a01".
static std::string Hex(std::span<const uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

void SimCamera::LogFrame(std::string_view service, std::string_view dir, std::span<const uint8_t> bytes,
                         std::string_view note) {
    if (!log) return;
    nlohmann::json e{{"cam", id}, {"svc", service}, {"dir", dir}, {"hex", Hex(bytes)}};
    if (!note.empty()) e["note"] = note;
    log->Write(e);
}

void SimCamera::LogEvent(nlohmann::json event) {
    if (!log) return;
    event["cam"] = id;
    log->Write(event);
}

std::string SimCamera::FirmwareVersion() {
    std::lock_guard lock(mu);
    return firmware_version_;
}

void SimCamera::SetFirmwareVersion(std::string version) {
    std::lock_guard lock(mu);
    firmware_version_ = std::move(version);
}

void SimCamera::RequestFlash(std::string version) {
    std::lock_guard lock(mu);
    flash_pending_ = std::move(version);
}

std::string SimCamera::TakeFlash() {
    std::lock_guard lock(mu);
    // exchange returns the pending version and leaves it empty, so each request is taken at most
    // once.
    return std::exchange(flash_pending_, std::string());
}

bool SimCamera::HasFault(std::string_view fault) const {
    // Reads entry on every call without taking mu.
    auto it = entry.find("faults");
    if (it == entry.end() || !it->is_array()) return false;
    for (const auto& f : *it)
        if (f.is_string() && f.get<std::string>() == fault) return true;
    return false;
}

int SimCamera::RunInNetns(const std::string& command) const {
    // Without a namespace, the command runs in the caller's own.
    std::string full = netns.empty() ? command : "ip netns exec '" + netns + "' " + command;
    int rc = std::system(full.c_str());
    // Returns -1 when system itself fails, and the shell's exit code otherwise.
    return rc == -1 ? -1 : WEXITSTATUS(rc);
}

bool EnterNetns(const std::string& netns) {
    if (netns.empty()) return true;
    std::string path = "/var/run/netns/" + netns;
    // Non-blocking: a name that is not a namespace file (a FIFO, say) fails here instead of hanging.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // setns moves only the calling thread, which is why StartInNetns calls this from inside the
    // new thread.
    bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return ok;
}

std::jthread StartInNetns(const SimCamera& cam, std::function<void(std::stop_token)> body) {
    std::string ns = cam.netns;
    // The namespace name is copied, so the thread does not read cam.netns later.
    return std::jthread([ns, body = std::move(body)](std::stop_token st) {
        if (!EnterNetns(ns)) {
            std::fprintf(stderr, "camsim: cannot enter namespace %s\n", ns.c_str());
            // The body never runs when the switch fails.
            return;
        }
        body(st);
    });
}

}  // namespace lp::sim
