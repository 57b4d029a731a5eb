/*
 * Runs the MAC reassignment either on the calling thread through Run or on a jthread started by
 * Start. Start takes a RunningOperations ticket, marks the port busy and launches a worker that
 * calls Run. The worker then clears busy, clears running_ and ends the ticket, in that order. Stop
 * and Join take mu_, so they wait for a Start in progress; the destructor stops, then joins.
 */
#include "app/mac_reassign_task.h"

#include <unistd.h>

namespace lp {

namespace {

std::string StationName() {
    char host[256] = {};
    // Passing one byte less than the buffer keeps its zeroed last byte as the terminator; any
    // failure falls back to "station".
    if (::gethostname(host, sizeof host - 1) != 0) return "station";
    return host;
}

}  // namespace

MacReassignTask::MacReassignTask(OperatorPort& port, DeviceRegistry& registry, const AppSettings& settings,
                                 RunningOperations& operations, Pause pause)
    : port_(port), registry_(registry), settings_(settings), operations_(operations),
      pause_(std::move(pause)) {}

MacReassignTask::~MacReassignTask() {
    Stop();
    Join();
}

MacReassignResult MacReassignTask::Run(std::stop_token st) {
    MacReassignOptions o;
    MacAssignOptions& a = o.assign;
    a.account = LoadServerAccount(settings_.server_address, settings_.config_path);
    a.message = [this](const std::string& text) { port_.ShowMessage(text); };
    // The pause captures this run's stop token, so Stop also cuts short the waits inside
    // ReassignMacs.
    a.pause = [this, st](int ms) { return pause_(st, ms); };
    a.record_path = settings_.program_dir + kMacRecordFileName;
    a.station = StationName();
    a.stop = st;
    return ReassignMacs(registry_, o);
}

bool MacReassignTask::Start() {
    std::lock_guard lock(mu_);
    if (running_) return false;
    const RunningOperations::Ticket t = BeginOrSay(operations_, port_, Operation::kReassignMac);
    if (t == 0) return false;
    // running_ is cleared before operations_.End, so a worker can still be finishing; joining here
    // waits for its End call before worker_ is replaced.
    if (worker_.joinable()) worker_.join();  // the previous run has ended
    running_ = true;
    port_.SetBusy(true);
    worker_ = std::jthread([this, t](std::stop_token st) {
        Run(st);
        port_.SetBusy(false);
        running_ = false;
        operations_.End(t);
    });
    return true;
}

void MacReassignTask::Stop() {
    std::lock_guard lock(mu_);
    worker_.request_stop();
}

void MacReassignTask::Join() {
    std::lock_guard lock(mu_);
    if (worker_.joinable()) worker_.join();
}

}  // namespace lp
