/*
 * Connects the core's registry, discovery and settings to the network settings window and the IP
 * reassigner. SelectedTarget turns the list selection into a target and refuses an address held by
 * more than one row. OnReassignIpButton asks, takes a ticket and requests identification;
 * ReassignWorker then runs the reassignment. Its completion callback ends the ticket, records the
 * results against the MACs captured at the button press, and publishes them for WaitReassigned.
 * done_mu_ guards done_ and reassign_macs_ between the UI thread and the worker.
 */
#include "app/net_identity.h"

#include "app/control_ids.h"
#include "app/lanprobe_core.h"

#include <algorithm>
#include <cstdio>

namespace lp {

// Both lambdas capture core by reference; each ippos value the reassigner reports is written to
// core's settings through SaveIpPos.
NetIdentity::NetIdentity(LanProbeCore& core, OperatorPort& port, std::function<bool(std::stop_token, int)> pause,
                         std::function<int64_t()> now_ms)
    : core_(core),
      port_(port),
      net_settings_(core.discovery(), [&core](const std::string& ip) { return core.registry().IsPcAddress(ip); }),
      reassigner_(core.registry(), core.discovery(), core.interfaces(),
                  IpReassigner::Hooks{GroupSender(), std::move(pause), std::move(now_ms),
                                      [&core](int ippos) { SaveIpPos(core.settings(), ippos); }}) {
    net_settings_.SetMessages([this](NetSetOutcome o) { return Message(o); });
}

std::optional<NetSetTarget> NetIdentity::SelectedTarget() {
    const Selection s = core_.selection();
    // An address and a non-negative row are both needed; if either is missing, the select-first
    // message is shown.
    if (s.ip.empty() || s.row < 0) {
        port_.ShowMessage(kNetSelectFirstText);
        return std::nullopt;
    }
    std::optional<DeviceRow> row = core_.registry().Row(s.row);
    // A row that is gone since it was selected gives none, with no message.
    if (!row) return std::nullopt;
    const auto rows = core_.registry().Rows();
    // Two rows with the same IP column make the target ambiguous, so the change is refused and the
    // refusal is recorded with no socket and token 0.
    if (std::count_if(rows.begin(), rows.end(), [&](const DeviceRow& r) { return r.cells[kColIp] == s.ip; }) > 1) {
        char text[256];
        // The address is cut to 63 characters before formatting; snprintf keeps the text within
        // 256 bytes.
        std::snprintf(text, sizeof text, kNetSharedAddressFormat, s.ip.substr(0, 63).c_str());
        port_.ShowMessage(text);
        NetSettings::RecordRefusal(NetSetTarget{nullptr, s.ip, 0}, "", text);
        return std::nullopt;
    }
    return NetSetTarget{row->record.socket, s.ip, row->record.token};
}

std::string NetIdentity::Message(NetSetOutcome outcome) const {
    return NetSetMessage(outcome, core_.text().Utf8(TextId::PasswordError));
}

void NetIdentity::Applied(const std::string& ip) {
    // The window is modeless: the operator may have selected another row meanwhile, or a search
    // may have emptied the list. Only the changed camera's row goes, never another one.
    core_.RemoveDevice(ip);
}

bool NetIdentity::OnReassignIpButton() {
    if (core_.registry().SearchList().empty()) return false;
    RunningOperations& ops = core_.operations();
    // Checked before the question so the operator is not asked about something that would be
    // refused; BeginOrSay checks again after Yes, since another operation may have started while
    // the box was open.
    if (SayIfRefused(ops, port_, Operation::kReassignIp)) return false;
    if (!port_.AskYesNo(LanProbeCore::kTitle, kReassignQuestion)) return false;
    const RunningOperations::Ticket t = BeginOrSay(ops, port_, Operation::kReassignIp);
    if (t == 0) return false;
    ticket_ = t;
    core_.ClearSelection();
    { std::lock_guard lock(done_mu_); reassign_macs_ = ListedMacs(core_.registry()); }
    core_.version_check_done = false;
    reassigner_.RequestIdentify();
    return true;
}

void NetIdentity::IdentifyWorker(std::stop_token st) {
    reassigner_.IdentifyWorker(st, {});
}

void NetIdentity::ReassignWorker(std::stop_token st) {
    reassigner_.set_ippos(LoadIpPos(core_.settings()));
    // The reassignment runs until its second phase has sent the new addresses and searched again:
    // the buttons stay held through both phases.
    reassigner_.ReassignWorker(st, [this](const std::vector<Reassignment>& done) {
        // exchange(0) reads and clears the ticket in one step, so it is ended only once, before
        // the results are recorded.
        core_.operations().End(ticket_.exchange(0));
        std::lock_guard lock(done_mu_);
        RecordReassignments(done, reassign_macs_);
        done_ = done;
        done_cv_.notify_all();
    });
}

std::optional<std::vector<Reassignment>> NetIdentity::WaitReassigned(std::chrono::milliseconds timeout) {
    std::unique_lock lock(done_mu_);
    // Wakes when done_ is filled or on timeout; the swap hands the result out and empties done_,
    // so each reassignment is collected once and a timeout yields an empty optional.
    done_cv_.wait_for(lock, timeout, [this] { return done_.has_value(); });
    std::optional<std::vector<Reassignment>> out;
    out.swap(done_);
    return out;
}

}  // namespace lp
