/*
 * Carries out a two-phase address reassignment on two worker threads that communicate through the
 * atomic request flags, mu_ and cv_. IdentifyWorker waits for identify_requested_ and then for
 * search replies to go quiet, calls Identify, holds for 2 seconds, and reports that phase 1 is
 * done. Identify sets reassign_requested_, which wakes ReassignWorker. ReassignWorker waits for
 * identify replies to go quiet, then Reassign gives each identified (address, token) a fresh
 * 192.168.1.h and saves the counter. After a 3-second hold, a new search is started.
 */
#include "discovery/ip_reassign.h"

#include "discovery/discovery_send.h"

#include <algorithm>
#include <set>

namespace lp {

std::optional<std::string> NextReassignAddress(int& ippos, const std::function<bool(const std::string&)>& taken) {
    // The loop is bounded by the number of host numbers, 252 − 30 = 222, so it ends even when
    // every candidate is taken.
    for (int tries = 0; tries < kReassignEndHost - kReassignFirstHost; ++tries) {
        if (ippos >= kReassignEndHost || ippos < kReassignFirstHost) ippos = kReassignFirstHost;
        std::string candidate = "192.168.1." + std::to_string(ippos);
        ++ippos;
        // With no taken predicate, the first candidate is always returned.
        if (!taken || !taken(candidate)) return candidate;
    }
    return std::nullopt;
}

NetParams ReassignBlock(const std::string& ip) {
    NetParams p;
    ParseOctets(ip, p.ip);
    p.mask = {255, 255, 255, 0};
    p.gateway = {192, 168, 1, 1};
    p.dns = {192, 168, 1, 1};
    p.http_port = 80;
    p.dhcp = 0;
    p.command_port = 5505;
    return p;
}

IpReassigner::IpReassigner(DeviceRegistry& registry, DiscoveryState& state,
                           const std::vector<DiscoveryInterface>& interfaces, Hooks hooks)
    : registry_(registry), state_(state), interfaces_(interfaces), hooks_(std::move(hooks)) {}

void IpReassigner::Wake() {
    std::lock_guard lock(mu_);
    // Notifying while holding mu_ means a waiter that has checked its flag but not yet slept
    // cannot miss the wake-up.
    cv_.notify_all();
}

void IpReassigner::RequestIdentify() {
    identify_requested_ = true;
    Wake();
}

void IpReassigner::Identify() {
    registry_.ClearRows();
    registry_.ClearIdentifyList();
    state_.reassign_mode = true;
    for (const DeviceRecord& r : registry_.SearchList()) hooks_.send(r.socket, EncodeIdentifyRequest(TargetOf(r.ip)));
    // The quiet period of phase 2 counts from the requests, so a camera that answers after a
    // moment is still waited for, whenever the last reply of an earlier run came.
    state_.last_identify_reply_ms = hooks_.now_ms();
    reassign_requested_ = true;
    // Cleared only after the requests go out, so IdentifyWorker's next WaitFlag blocks until the
    // button is pressed again.
    identify_requested_ = false;
    Wake();
}

std::vector<Reassignment> IpReassigner::Reassign(std::stop_token st) {
    // A copy is taken once, so replies arriving while addresses are handed out do not change this
    // run.
    const std::vector<DeviceRecord> identified = registry_.IdentifyList();
    // A searched camera that did not identify itself keeps its address: never hand that one out.
    std::set<std::string> kept;
    for (const DeviceRecord& s : registry_.SearchList()) {
        const bool answered = std::any_of(identified.begin(), identified.end(),
                                          [&](const DeviceRecord& i) { return i.ip == s.ip; });
        // Matched by address only: if any camera at an address identified itself, that address is
        // not added to kept.
        if (!answered) kept.insert(s.ip);
    }
    auto taken = [&](const std::string& candidate) {
        for (const auto& di : interfaces_)
            if (di.local_ip == candidate) return true;
        return registry_.IsPcAddress(candidate) || kept.count(candidate) > 0;
    };
    std::vector<Reassignment> out;
    for (const DeviceRecord& r : identified) {
        std::optional<std::string> ip = NextReassignAddress(ippos_, taken);
        if (!ip) break;  // every host number is in use: the rest keep their addresses
        Reassignment a{r.ip, r.token, *ip, false};
        // Always with the token: it tells cameras that share the old address apart.
        a.send_ok = hooks_.send(r.socket, EncodeSetNetParams(TargetOf(r.ip), r.token, ReassignBlock(*ip)));
        out.push_back(a);
        // A stop request during the 20 ms gap ends the loop early, but the counter is still saved
        // below.
        if (hooks_.pause && !hooks_.pause(st, 20)) break;
    }
    if (hooks_.save_ippos) hooks_.save_ippos(ippos_);
    reassign_requested_ = false;
    return out;
}

bool IpReassigner::WaitFlag(std::stop_token st, const std::atomic<bool>& flag) {
    std::unique_lock lock(mu_);
    // Returns false only when a stop is requested before the flag becomes true.
    return cv_.wait(lock, st, [&] { return flag.load(); });
}

bool IpReassigner::WaitQuiet(std::stop_token st, const std::atomic<int64_t>& last_reply_ms) {
    for (;;) {
        // The timestamp is reloaded on each pass, so a reply that arrives during a pause extends
        // the wait. For example, with a last reply at 10000 and now at 11000, the loop pauses 2000
        // ms; if a reply came at 12500, it then pauses 1500 ms more.
        const int64_t left = last_reply_ms.load() + kReassignQuietMs - hooks_.now_ms();
        if (left <= 0) return true;
        if (!hooks_.pause(st, static_cast<int>(std::min<int64_t>(left, kReassignQuietMs)))) return false;
    }
}

void IpReassigner::IdentifyWorker(std::stop_token st, const std::function<void()>& phase1_done) {
    while (!st.stop_requested()) {
        if (!WaitFlag(st, identify_requested_)) return;
        if (!WaitQuiet(st, state_.last_search_reply_ms)) return;
        Identify();
        if (!hooks_.pause(st, 2000)) return;
        if (phase1_done) phase1_done();
    }
}

void IpReassigner::ReassignWorker(std::stop_token st,
                                  const std::function<void(const std::vector<Reassignment>&)>& reassigned) {
    while (!st.stop_requested()) {
        if (!WaitFlag(st, reassign_requested_)) return;
        if (!WaitQuiet(st, state_.last_identify_reply_ms)) return;
        std::vector<Reassignment> done = Reassign(st);
        if (!hooks_.pause(st, 3000)) return;
        // The new search is sent only after the 3-second hold, which gives cameras time to apply
        // their new addresses.
        StartSearch(registry_, state_, interfaces_);
        if (reassigned) reassigned(done);
    }
}

}  // namespace lp
