/*
 * Gives each search reply the source MAC of the frame that carried it, matched by interface index,
 * source IPv4 and payload key, and falls back to the neighbour table. StartFrames launches the
 * frame watcher, and a shared expiry thread is started by it or by ExpectReports. Frame reports
 * arrive through OnFrame and queries through Resolve; whichever comes second completes the pairing
 * under mu_. Every 20 ms the expiry thread drops old frames and hands overdue waiters to the
 * neighbour resolver. Done callbacks are called only after mu_ is released.
 */
#include "discovery/reply_macs.h"

#include "discovery/frame_watch.h"
#include "platform/clock.h"
#include "platform/program_dir.h"
#include "platform/socket.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace lp {

namespace {
constexpr uint64_t kFrameKeepMs = 2000;  // a frame whose datagram never came is forgotten after this
}

std::string FindMacwatch() {
    const std::string dir = ProgramDirectory();
    // With an empty directory the candidates would be relative paths resolved against the working
    // directory, so nothing is searched.
    if (dir.empty()) return {};
    for (const std::string& p : {dir + "lanprobe-macwatch", dir + "../libexec/lanprobe/lanprobe-macwatch"})
        if (::access(p.c_str(), X_OK) == 0) return p;
    return {};
}

ReplyMacs::ReplyMacs(int frame_wait_ms) : frame_wait_ms_(frame_wait_ms) {}

ReplyMacs::~ReplyMacs() { Stop(); }

void ReplyMacs::StartFrames(const std::string& program, const std::vector<std::string>& ifnames,
                            std::function<void(const std::string& why)> failed, int ready_ms) {
    {
        std::lock_guard lock(mu_);
        // After Stop nothing is started, so no watcher or expiry thread can outlive the join in
        // Stop.
        if (stopping_) return;
        frames_ = Frames::kStarting;
        if (!expiry_.joinable()) expiry_ = std::thread([this] { Expire(); });
    }
    // settle runs on failure, either from the watcher's thread or directly below; once stopping it
    // returns without calling failed.
    auto settle = [this, failed = std::move(failed)](const std::string& why) {
        {
            std::lock_guard lock(mu_);
            if (stopping_) return;
            frames_ = Frames::kOff;  // the replies waiting go to the neighbour table at the next expiry
        }
        settled_cv_.notify_all();
        if (failed) failed(why);
    };
    std::string why;
    auto watch = FrameWatch::Start(
        program, ifnames,
        [this](const FrameReport& r) {
            // A report with ifindex 0 carries no frame: it says the sockets are open and moves
            // kStarting to kReading, but leaves kOff alone after a failure.
            if (r.ifindex != 0) return OnFrame(r);
            {
                std::lock_guard lock(mu_);
                if (frames_ == Frames::kStarting) frames_ = Frames::kReading;
            }
            settled_cv_.notify_all();
        },
        settle, &why, ready_ms);
    if (!watch) return settle(why);
    // watch_ is set only after Start returns, so until then ReadingFrames sees no watcher and
    // treats kReading as reading.
    std::lock_guard lock(mu_);
    watch_ = std::move(watch);
}

void ReplyMacs::ExpectReports() {
    std::lock_guard lock(mu_);
    frames_ = Frames::kReading;
    if (!expiry_.joinable()) expiry_ = std::thread([this] { Expire(); });
}

bool ReplyMacs::ReadingFrames() const {
    // kStarting counts as reading so replies wait for frames rather than go to the neighbour
    // table; kReading without a watcher is the ExpectReports mode.
    return frames_ == Frames::kStarting || (frames_ == Frames::kReading && (!watch_ || watch_->running()));
}

bool ReplyMacs::frames() const {
    std::lock_guard lock(mu_);
    // Unlike ReadingFrames, kStarting gives false here: only a confirmed, still running reader
    // counts.
    return frames_ == Frames::kReading && ReadingFrames();
}

bool ReplyMacs::frames_starting() const {
    std::lock_guard lock(mu_);
    return frames_ == Frames::kStarting;
}

bool ReplyMacs::WaitFrames(std::stop_token stop, int timeout_ms) {
    std::unique_lock lock(mu_);
    settled_cv_.wait_for(lock, stop, std::chrono::milliseconds(timeout_ms),
                         [this] { return stopping_ || frames_ != Frames::kStarting; });
    return frames_ == Frames::kReading && ReadingFrames();
}

void ReplyMacs::OnFrame(const FrameReport& report) {
    std::vector<std::pair<Done, std::string>> ready;
    {
        std::lock_guard lock(mu_);
        if (stopping_) return;
        // The slot is created when absent, so a frame that arrives before its reply is kept for a
        // later Resolve.
        Slot& slot = slots_[Key{static_cast<int>(report.ifindex), report.frame.source_ip_be, report.frame.key}];
        Frame frame{report.frame.source_mac, TickMs(), {}};
        // The earliest waiter of each socket takes it.
        for (auto it = slot.waiters.begin(); it != slot.waiters.end();) {
            const void* lane = it->query.lane;
            // Each socket takes a frame at most once: with two waiters from socket A and one from
            // B, the first A and B get this MAC and the second A keeps waiting.
            if (std::find(frame.taken_by.begin(), frame.taken_by.end(), lane) != frame.taken_by.end()) {
                ++it;
                continue;
            }
            frame.taken_by.push_back(lane);
            ready.emplace_back(std::move(it->done), FormatMac(frame.mac));
            it = slot.waiters.erase(it);
        }
        // The frame is kept even when taken, so sockets that query later can still take it until
        // it expires.
        slot.frames.push_back(std::move(frame));
    }
    for (auto& [done, mac] : ready) done(mac);
}

void ReplyMacs::Resolve(const MacQuery& query, Done done) {
    uint32_t ip_be = 0;
    if (!TextToIpv4(query.ip, ip_be)) return done({});
    std::optional<MacAddress> found;
    {
        std::lock_guard lock(mu_);
        // Once stopping, done is dropped and never called.
        if (stopping_) return;
        if (ReadingFrames()) {
            Slot& slot = slots_[Key{query.ifindex, ip_be, query.key}];
            for (auto& f : slot.frames) {
                // Takes the oldest frame this socket has not taken yet.
                if (std::find(f.taken_by.begin(), f.taken_by.end(), query.lane) != f.taken_by.end()) continue;
                f.taken_by.push_back(query.lane);
                found = f.mac;
                break;
            }
            if (!found) {
                // since_ms starts this waiter's frame_wait_ms_ window, counted by Expire.
                slot.waiters.push_back({query, std::move(done), TickMs()});
                return;
            }
        }
    }
    if (found) return done(FormatMac(*found));
    AskNeighbourTable(query.ip, std::move(done));
}

void ReplyMacs::AskNeighbourTable(const std::string& ip, Done done) {
    neighbours_.Resolve(ip, [done = std::move(done)](std::optional<MacAddress> mac) {
        done(mac ? FormatMac(*mac) : std::string());
    });
}

void ReplyMacs::Expire() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
        cv_.wait_for(lock, std::chrono::milliseconds(20));
        if (stopping_) return;
        const uint64_t now = TickMs();
        // When frames are no longer read, every waiter is handed on at this pass; otherwise, with
        // frame_wait_ms_ 500, a waiter queued at 1000 ms waits until the first pass at or after
        // 1500 ms.
        const bool reading = ReadingFrames();
        std::vector<Waiter> late;
        for (auto it = slots_.begin(); it != slots_.end();) {
            Slot& slot = it->second;
            // A frame seen at 1000 ms is dropped at the first pass at or after 3000 ms.
            std::erase_if(slot.frames, [&](const Frame& f) { return now - f.seen_ms >= kFrameKeepMs; });
            for (auto w = slot.waiters.begin(); w != slot.waiters.end();) {
                if (reading && now - w->since_ms < static_cast<uint64_t>(frame_wait_ms_)) {
                    ++w;
                    continue;
                }
                late.push_back(std::move(*w));
                w = slot.waiters.erase(w);
            }
            // Slots with neither frames nor waiters are erased, so the map holds only live keys.
            it = slot.frames.empty() && slot.waiters.empty() ? slots_.erase(it) : std::next(it);
        }
        if (late.empty()) continue;
        // The lock is released while the neighbour resolver is asked, since done may run on this
        // thread.
        lock.unlock();
        for (auto& w : late) AskNeighbourTable(w.query.ip, std::move(w.done));
        lock.lock();
    }
}

void ReplyMacs::Stop() {
    std::unique_ptr<FrameWatch> watch;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        frames_ = Frames::kOff;
        // The watcher is moved out to be destroyed after mu_ is released and the expiry thread is
        // joined.
        watch = std::move(watch_);
        // Clearing the slots drops waiting done callbacks without calling them.
        slots_.clear();
    }
    cv_.notify_all();
    settled_cv_.notify_all();
    if (expiry_.joinable()) expiry_.join();
    watch.reset();  // its reader may be in OnFrame, which now returns at once
    // The resolver is stopped last, once the expiry thread can no longer hand it waiters.
    neighbours_.Stop();
}

}  // namespace lp
