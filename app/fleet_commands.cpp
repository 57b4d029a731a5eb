/*
 * Carries out the maintenance commands. Each handler asks its question on the calling thread,
 * takes a RunningOperations ticket through BeginOrSay and passes the camera work to Launch, which
 * runs it on a jthread kept in workers_. mu_ guards workers_, running_, all_rows_busy_,
 * shut_down_, last_ and the reboot map; cv_ wakes Wait when running_ reaches zero. Single-camera
 * work ends its ticket through an OperationScope. All-rows work goes through BeginAllRows and
 * RunFleetCommand, and formatting every card passes its ticket on to the core's format wait. A
 * successful reboot posts kWmRebootDone, and OnNotice then frees the pane on the UI thread.
 */
#include "app/fleet_commands.h"

#include "app/control_ids.h"
#include "app/fleet_record.h"
#include "app/lanprobe_core.h"
#include "media/stream/stream_client.h"

#include <cstdio>

namespace lp {

namespace {

// The address is cut to 200 characters so it fits the 256-byte buffer alongside the format text;
// the format must hold exactly one %s.
std::string WithAddress(const char* format, const std::string& ip) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, ip.substr(0, 200).c_str());
    return buf;
}

}  // namespace

FleetCommands::FleetCommands(OperatorPort& port, LanProbeCore& core, Pause pause)
    : port_(port), core_(core), pause_(std::move(pause)) {}

FleetCommands::~FleetCommands() { Shutdown(); }

// New values apply only to commands launched afterwards, because each launch copies them into its
// work.
void FleetCommands::Configure(uint16_t port, size_t limit) {
    std::lock_guard lock(mu_);
    cam_port_ = port;
    limit_ = limit;
}

void FleetCommands::Launch(std::function<void(std::stop_token)> work) {
    std::lock_guard lock(mu_);
    if (shut_down_) return;
    // A worker sets done under mu_ as its last step. Once Launch holds mu_, a finished worker has
    // already released the lock, so joining it during erase cannot wait on this lock.
    for (auto it = workers_.begin(); it != workers_.end();) it = it->done ? workers_.erase(it) : std::next(it);
    ++running_;
    // A std::list keeps &w valid while other workers are erased. The new thread cannot read w
    // before the assignment completes, because it needs mu_, which Launch still holds.
    Worker& w = workers_.emplace_back();
    w.thread = std::jthread([this, &w, work = std::move(work)](std::stop_token st) {
        work(st);
        std::lock_guard l(mu_);
        w.done = true;
        --running_;
        cv_.notify_all();
    });
}

void FleetCommands::Wait() {
    std::unique_lock lock(mu_);
    // Counts workers launched later too: it returns only when running_ is zero at the moment it
    // checks.
    cv_.wait(lock, [this] { return running_ == 0; });
}

bool FleetCommands::busy() const {
    std::lock_guard lock(mu_);
    return all_rows_busy_;
}

std::vector<FleetOutcome> FleetCommands::last_outcomes() const {
    std::lock_guard lock(mu_);
    return last_;
}

void FleetCommands::SetOutcomes(std::vector<FleetOutcome> o) {
    std::lock_guard lock(mu_);
    last_ = std::move(o);
}

void FleetCommands::Shutdown() {
    // The list is swapped out under the lock and joined outside it. Each finishing worker locks
    // mu_, so joining while holding mu_ would deadlock.
    std::list<Worker> workers;
    {
        std::lock_guard lock(mu_);
        // After this, Launch and BeginAllRows do nothing.
        shut_down_ = true;
        workers.swap(workers_);
    }
    for (auto& w : workers) w.thread.request_stop();
    workers.clear();  // joins
}

// ---- reboot

void FleetCommands::RebootSelected() {
    const std::string ip = core_.selection().ip;
    if (ip.empty()) return;
    Reboot(ip);
}

void FleetCommands::Reboot(const std::string& ip) {
    if (!port_.AskYesNo(LanProbeCore::kTitle, WithAddress(kRebootQuestion, ip))) return;
    // A pane showing this camera stops once the reboot went out.
    int pane = -1;
    // Finds the first pane showing this address; pane stays -1 when there is no wall or no pane
    // shows it.
    if (VideoWall* wall = core_.wall())
        for (int p = 0; p < wall->pane_count() && pane < 0; ++p)
            if (wall->PaneAddress(p) == ip) pane = p;
    RebootAsked(ip, pane);
}

void FleetCommands::RebootPaneCamera() {
    VideoWall* wall = core_.wall();
    if (!wall) return;
    const int pane = wall->MenuPane();
    const std::string ip = wall->PaneAddress(pane);
    if (ip.empty()) return;
    if (!port_.AskYesNo(LanProbeCore::kTitle, WithAddress(kRebootQuestion, ip))) return;
    RebootAsked(ip, pane);
}

void FleetCommands::RebootAsked(const std::string& ip, int pane) {
    // The ticket names this camera, so operations that exclude it are refused while it is held.
    const RunningOperations::Ticket t = BeginOrSay(core_.operations(), port_, Operation::kReboot, {ip});
    if (t == 0) return;
    port_.SetBusy(true);
    Launch([this, t, ip, pane, cam_port = cam_port_](std::stop_token) {
        // The entry ends when the lambda returns, on the failure path as well.
        OperationScope entry(core_.operations(), t);
        // A client without a renderer, only for the reboot frame.
        CIPCamClientEx client(nullptr, nullptr, ip, cam_port, 0, 0, "admin", "");
        const bool ok = client.RebootCamera();
        SetOutcomes({ok ? FleetOutcome::kSent : FleetOutcome::kUnreachable});
        RecordFleetOutcome("reboot", ip, ok, "", ok ? "" : WithAddress(kRebootFailed, ip));
        port_.SetBusy(false);
        if (!ok) {
            port_.ShowMessage(WithAddress(kRebootFailed, ip));
            return;
        }
        if (pane < 0) return;
        // Each successful reboot with a pane gets a fresh key. For example, the first one, on pane
        // 2, stores 0 -> {ip, 2} and posts notice kWmRebootDone with 0; OnNotice looks the key up
        // again.
        int ticket;
        {
            std::lock_guard lock(mu_);
            ticket = next_reboot_++;
            reboots_done_[ticket] = {ip, pane};
        }
        port_.PostNotice(kWmRebootDone, ticket);
    });
}

void FleetCommands::OnNotice(int notice, int param) {
    if (notice != kWmRebootDone) return;
    std::pair<std::string, int> done;
    {
        std::lock_guard lock(mu_);
        auto it = reboots_done_.find(param);
        // An unknown key is ignored, and the entry is erased, so each notice acts once.
        if (it == reboots_done_.end()) return;
        done = it->second;
        reboots_done_.erase(it);
    }
    VideoWall* wall = core_.wall();
    // The pane is freed only if it still shows the camera that was rebooted.
    if (!wall || wall->PaneAddress(done.second) != done.first) return;
    wall->ToggleLiveView(done.first);  // leaves the zoom when zoomed, closes the client, frees the pane
    port_.PostNotice(kWmStreamLost, done.second);  // the window repaints the pane
}

// ---- one camera

void FleetCommands::FormatSelectedSd() {
    const std::string ip = core_.selection().ip;
    if (ip.empty()) return;
    FormatSd(ip);
}

void FleetCommands::FormatSd(const std::string& ip) {
    // The question comes before the ticket, so a refusal message can follow a yes.
    if (!port_.AskYesNo(LanProbeCore::kTitle, kFormatOneQuestion)) return;
    const RunningOperations::Ticket t = BeginOrSay(core_.operations(), port_, Operation::kFormatOne, {ip});
    if (t == 0) return;
    port_.SetBusy(true);
    Launch([this, t, ip, cam_port = cam_port_](std::stop_token st) {
        OperationScope entry(core_.operations(), t);
        // Sends the format frame and then waits up to kFormatOneWaitMs; pause_ and st can cut the
        // wait short.
        const bool ok = SendAndLinger(ip, cam_port, FormatSdFrame(), kFormatOneWaitMs, pause_, st);
        SetOutcomes({ok ? FleetOutcome::kSent : FleetOutcome::kUnreachable});
        RecordFleetOutcome("format-sd", ip, ok, "", ok ? kFormatOneStarted : kConnectFailed);
        port_.SetBusy(false);
        port_.ShowMessage(ok ? kFormatOneStarted : kConnectFailed);
    });
}

void FleetCommands::SetSelectedAlarmVoice(int value) {
    const std::string ip = core_.selection().ip;
    if (ip.empty()) return;
    SetAlarmVoice(ip, value);
}

void FleetCommands::SetAlarmVoice(const std::string& ip, int value) {
    // Switching one camera's alarm voice asks no question.
    const RunningOperations::Ticket t = BeginOrSay(core_.operations(), port_, Operation::kAlarmVoiceOne, {ip});
    if (t == 0) return;
    port_.SetBusy(true);
    Launch([this, t, ip, value, cam_port = cam_port_](std::stop_token st) {
        OperationScope entry(core_.operations(), t);
        const bool ok = SendAndLinger(ip, cam_port, AlarmVoiceFrame(static_cast<uint32_t>(value)), kAlarmOneWaitMs,
                                      pause_, st);
        SetOutcomes({ok ? FleetOutcome::kSent : FleetOutcome::kUnreachable});
        RecordFleetOutcome("alarm-voice", ip, ok, AlarmVoiceWord(value), ok ? "" : kConnectFailed);
        port_.SetBusy(false);
        if (!ok) port_.ShowMessage(kConnectFailed);
    });
}

// ---- every row

RunningOperations::Ticket FleetCommands::BeginAllRows(Operation op, std::vector<std::string>& ips) {
    {
        std::lock_guard lock(mu_);
        // After Shutdown, a request takes no ticket and launches nothing.
        if (shut_down_) return 0;
    }
    // ips[i] is the address of row i, in list order; later steps rely on this to match answers to
    // rows. An empty list returns 0 without any message.
    for (const auto& row : core_.registry().Rows()) ips.push_back(row.cells[kColIp]);
    if (ips.empty()) return 0;
    const RunningOperations::Ticket t = BeginOrSay(core_.operations(), port_, op);
    if (t == 0) return 0;
    std::lock_guard lock(mu_);
    // Set only after the ticket was granted; the worker clears it when it is done.
    all_rows_busy_ = true;
    return t;
}

void FleetCommands::CheckAllSdCards() {
    FleetRun run;
    run.frame = GetSdInfoFrame();
    run.read_sd = true;
    RunWithButtonsHeld(Operation::kSdCheck, std::move(run));
}

void FleetCommands::SetAllAlarmVoice(int value) {
    FleetRun run;
    run.frame = AlarmVoiceFrame(static_cast<uint32_t>(value));
    RunWithButtonsHeld(Operation::kAlarmVoiceAll, std::move(run), AlarmVoiceWord(value));
}

void FleetCommands::RunWithButtonsHeld(Operation op, FleetRun run, const std::string& alarm_voice) {
    // The cursor is shown before BeginAllRows and taken back if that refuses.
    port_.SetBusy(true);
    const RunningOperations::Ticket t = BeginAllRows(op, run.ips);
    if (t == 0) {
        port_.SetBusy(false);
        return;
    }
    if (run.read_sd) {
        DeviceRegistry& reg = core_.registry();
        // Index i is also the row, because BeginAllRows built ips from Rows() in order.
        for (size_t i = 0; i < run.ips.size(); ++i) reg.SetCell(static_cast<int>(i), kColSd, "");
    }
    run.port = cam_port_;
    run.limit = limit_;
    run.pause = pause_;
    Launch([this, t, run = std::move(run), alarm_voice](std::stop_token st) mutable {
        OperationScope entry(core_.operations(), t);
        if (run.read_sd)
            run.on_answer = [this, &ips = run.ips](size_t row, const std::string& text) {
                DeviceRegistry& reg = core_.registry();
                const int r = static_cast<int>(row);
                if (reg.Cell(r, kColIp) == ips[row]) reg.SetCell(r, kColSd, text);  // the row is still that camera
            };
        std::vector<FleetOutcome> outcomes = RunFleetCommand(run, st);
        // Only the alarm-voice command writes record lines; an SD check writes none.
        if (!run.read_sd) RecordFleetOutcomes("alarm-voice", run.ips, outcomes, alarm_voice);
        SetOutcomes(std::move(outcomes));
        {
            std::lock_guard lock(mu_);
            all_rows_busy_ = false;
        }
        port_.SetBusy(false);
    });
}

void FleetCommands::FormatAllSd() {
    // The refusal is checked before the question, so the operator is not asked about a format that
    // could not run.
    if (SayIfRefused(core_.operations(), port_, Operation::kFormatAll)) return;
    if (!port_.AskYesNo(LanProbeCore::kTitle, kFormatAllQuestion)) return;
    std::vector<std::string> ips;
    // The entry lasts until the format wait has run its bar.
    const RunningOperations::Ticket t = BeginAllRows(Operation::kFormatAll, ips);
    if (t == 0) return;
    DeviceRegistry& reg = core_.registry();
    for (size_t i = 0; i < ips.size(); ++i) reg.SetCell(static_cast<int>(i), kColSd, "");
    port_.SetBusy(true);
    // This worker has no OperationScope, because its ticket normally ends in the core's format
    // wait, not when the lambda returns.
    Launch([this, t, ips = std::move(ips), cam_port = cam_port_, limit = limit_](std::stop_token st) {
        FleetRun run;
        run.ips = ips;
        run.frame = FormatSdFrame();
        run.port = cam_port;
        run.limit = limit;
        run.pause = pause_;
        bool busy = true;
        // Runs once all sends have gone out. It drops the cursor and hands the ticket to the core,
        // whose format wait ends it after its progress bar; busy records that the hand-off took
        // place.
        run.after_sends = [this, t, &busy] {
            port_.SetBusy(busy = false);
            core_.BeginFormatWait(t);
        };
        std::vector<FleetOutcome> outcomes = RunFleetCommand(run, st);
        RecordFleetOutcomes("format-sd", run.ips, outcomes);
        SetOutcomes(std::move(outcomes));
        if (busy) {  // stopped before every camera had its turn
            port_.SetBusy(false);
            // Without the hand-off, no one else would end the ticket.
            core_.operations().End(t);
        }
        std::lock_guard lock(mu_);
        all_rows_busy_ = false;
    });
}

}  // namespace lp
