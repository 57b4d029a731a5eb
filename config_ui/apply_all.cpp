/*
 * Sends one parameter group's set frames to the camera behind each row, several rows at a time,
 * and records what happened to each row. Groups marked held keep their connections open until
 * hold_ms after the latest send of the whole run, then close them together. ApplyGroupToAll wraps
 * this run between a confirmation prompt and a result message.
 */
#include "config_ui/apply_all.h"

#include "config_ui/apply_record.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace lp {

namespace {

using Clock = std::chrono::steady_clock;

void SendFrames(const Socket& s, const std::vector<SetFrame>& frames) {
    for (const SetFrame& f : frames)
        if (f.command) SendCommand(s, f.command->code, f.index, f.payload);  // a failed send is not reported
}

}  // namespace

ApplyAllResult RunApplyAll(ParamGroup g, const std::vector<std::string>& row_ips, const std::string& edited_ip,
                           const std::vector<SetFrame>& frames, const ApplyAllOptions& opt) {
    const ParamGroupInfo& info = GroupInfo(g);
    ApplyAllResult r;
    // Rows that are filtered out stay kSkipped, so they count as neither sent nor unreached.
    r.rows.assign(row_ips.size(), ApplyOutcome::kSkipped);

    // Held connections: as many as there are rows, so no run can overflow the table.
    std::mutex held_mu;
    std::vector<Socket> held;
    held.reserve(info.held ? row_ips.size() : 0);
    // Holds the latest send time of any row, as steady_clock ticks, shared by all workers.
    std::atomic<int64_t> last_send_ns{0};

    RunForEach(row_ips.size(), opt.concurrency, [&](size_t i) {
        // The row text is cut to ip_chars characters, and the edited-camera check compares this
        // cut text.
        const std::string ip = row_ips[i].substr(0, std::min(row_ips[i].size(), info.ip_chars));
        if (info.skips_edited && ip == edited_ip) return;
        if (ip.size() < opt.connect.min_host_chars) return;  // no camera behind such a row
        Socket s = ConnectCommandSocket(ip, opt.port, opt.connect);
        if (!s) {
            r.rows[i] = ApplyOutcome::kUnreachable;
            return;
        }
        SendFrames(s, frames);
        r.rows[i] = ApplyOutcome::kSent;
        const int64_t now = Clock::now().time_since_epoch().count();
        int64_t prev = last_send_ns.load();
        // This raises the value only when now is later. A failed exchange reloads prev and
        // retries, so a concurrent larger time is never overwritten.
        while (prev < now && !last_send_ns.compare_exchange_weak(prev, now)) {
        }
        if (info.held) {
            std::lock_guard lock(held_mu);
            held.push_back(std::move(s));
        } else {
            CloseCommandSocket(s);
        }
    });

    if (!held.empty()) {
        // The deadline follows the last send of the whole run, not each socket's own send;
        // sleep_until returns at once if it has already passed.
        const auto until = Clock::time_point(Clock::duration(last_send_ns.load())) + std::chrono::milliseconds(opt.hold_ms);
        std::this_thread::sleep_until(until);
        for (Socket& s : held) CloseCommandSocket(s);
    }
    // The tally runs after RunForEach returns; each worker wrote only its own row slot.
    for (size_t i = 0; i < row_ips.size(); ++i) {
        if (r.rows[i] == ApplyOutcome::kSent) ++r.sent;
        if (r.rows[i] == ApplyOutcome::kUnreachable) r.unreached.push_back(row_ips[i]);
    }
    RecordApplyAll(g, row_ips, r);
    return r;
}

std::string ResultText(ParamGroup g, const ApplyAllResult& r) {
    if (r.all_reached()) return SuccessText(g);
    // Lists the number of cameras set, then each unreachable address on its own line.
    std::string t = std::string(GroupInfo(g).word) + " 已设置 " + std::to_string(r.sent) + " 台摄像机，以下 " +
                    std::to_string(r.unreached.size()) + " 台摄像机无法连接，未设置：";
    for (const std::string& ip : r.unreached) t += "\n" + ip;
    return t;
}

std::optional<ApplyAllResult> ApplyGroupToAll(ParamGroup g, const ParamValues& v, const DetectAreas& areas,
                                              const std::vector<std::string>& row_ips, const std::string& edited_ip,
                                              const ApplyAllPrompts& prompts, const ApplyAllOptions& opt) {
    // A missing ask callback counts as a refusal.
    if (!prompts.ask || !prompts.ask(ConfirmText(g))) return std::nullopt;
    GroupFramesError err = GroupFramesError::kNone;
    std::vector<SetFrame> frames = GroupFrames(g, v, areas, &err);
    // Only the keyframe-range error is reported to the user; any other error returns nullopt
    // silently.
    if (err == GroupFramesError::kKeyframeRange) {
        if (prompts.tell) prompts.tell(kKeyframeRangeText);
        return std::nullopt;
    }
    if (err != GroupFramesError::kNone) return std::nullopt;
    ApplyAllResult r = RunApplyAll(g, row_ips, edited_ip, frames, opt);
    if (prompts.tell) prompts.tell(ResultText(g, r));
    return r;
}

}  // namespace lp
