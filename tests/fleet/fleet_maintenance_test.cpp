// The fleet commands on the wire: request frames, the SD answer and its text, and the all-rows runner
// over loopback camsim cameras (silent, refusing and faulty ones), its hold and its connection table.
#include "provisioning/fleet_maintenance.h"
#include "platform/tcp.h"
#include "loopback_fleet.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace lp {
namespace {

using test::LoopbackFleet;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string Hex(const std::vector<uint8_t>& b) {
    std::string s;
    char two[3];
    for (uint8_t x : b) {
        std::snprintf(two, sizeof two, "%02x", x);
        s += two;
    }
    return s;
}

TEST(FleetFrames, RequestsAsSentOnTheWire) {
    struct Case { const char* what; std::vector<uint8_t> frame; const char* hex; } cases[] = {
        {"FormatSd", FormatSdFrame(), "cf000000070000"},
        {"SetAlarmVoice 1", AlarmVoiceFrame(1), "060000000a0001000000"},
        {"SetAlarmVoice 0", AlarmVoiceFrame(0), "060000000a0000000000"},
        {"GetSdInfo", GetSdInfoFrame(), "7f0000000600"},
        {"Reboot", RebootFrameBytes(), "820000000600"},
    };
    for (const auto& c : cases) EXPECT_EQ(Hex(c.frame), c.hex) << c.what;
}

FleetRun MakeRun(const LoopbackFleet& fleet, std::vector<std::string> ips, std::vector<uint8_t> frame, bool sd) {
    FleetRun run;
    run.ips = std::move(ips);
    run.frame = std::move(frame);
    run.read_sd = sd;
    run.port = fleet.port();
    run.pause = [](std::stop_token st, int) { return !st.stop_requested(); };
    return run;
}

// A silent camera, one that refuses, faulty answers: each row keeps its own outcome, the others are
// filled, and the answer 00 80 00 00 00 20 00 00 reads "8192 M / 32768 M".
TEST(FleetRun, SdCheckFillsAnsweringRowsAndGoesOnPastTheOthers) {
    const json sd = {{"SdInfo", {{"first_mb", 32768}, {"second_mb", 8192}}}};
    LoopbackFleet fleet({{{"command", sd}},
                         {{"command", sd}, {"faults", {"sd_silent"}}},
                         {{"command", sd}, {"faults", {"cmd_refuse"}}},
                         {{"command", sd}, {"faults", {"cmd_huge_length"}}},
                         {{"command", sd}, {"faults", {"cmd_close_mid_reply"}}},
                         {{"command", sd}, {"faults", {"cmd_bad_length"}}},
                         {{"command", sd}, {"faults", {"cmd_split"}}},
                         {{"command", {{"SdInfo", {{"first_mb", 0}, {"second_mb", 0}}}}}}});
    std::vector<std::string> ips = fleet.ips();
    ips.push_back(LoopbackFleet::Nobody());
    FleetRun run = MakeRun(fleet, ips, GetSdInfoFrame(), true);
    std::mutex mu;
    std::vector<std::string> cells(ips.size());
    run.on_answer = [&](size_t row, const std::string& text) {
        std::lock_guard lock(mu);
        cells[row] = text;
    };
    const auto outcomes = RunFleetCommand(run);

    struct Want { FleetOutcome outcome; const char* cell; } want[] = {
        {FleetOutcome::kAnswered, "8192 M / 32768 M"},
        {FleetOutcome::kNoAnswer, ""},     // accepts, never answers: the 3000 ms time-out
        {FleetOutcome::kUnreachable, ""},  // port never opens
        {FleetOutcome::kNoAnswer, ""},     // claims more than the 1018-byte buffer
        {FleetOutcome::kNoAnswer, ""},     // closes in the middle of the answer
        {FleetOutcome::kNoAnswer, ""},     // length below the header
        {FleetOutcome::kAnswered, "8192 M / 32768 M"},  // one byte at a time
        {FleetOutcome::kAnswered, "0 M / 0 M"},
        {FleetOutcome::kUnreachable, ""},
    };
    ASSERT_EQ(outcomes.size(), std::size(want));
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_EQ(outcomes[i], want[i].outcome) << "row " << i << ": " << FleetOutcomeText(outcomes[i]);
        EXPECT_EQ(cells[i], want[i].cell) << "row " << i;
    }
    EXPECT_EQ(fleet.Received(1), std::vector<std::string>{"7f0000000600"});  // the silent one was asked
}

// camsim's card: while a format runs GetSdInfo reports 0 M; afterwards the whole card is free.
TEST(FleetRun, SimulatedFormatTakesAWhile) {
    const json sd = {{"SdInfo", {{"first_mb", 32768}, {"second_mb", 8192}}}};
    LoopbackFleet fleet({{{"command", {{"SdInfo", sd["SdInfo"]}, {"format_ms", 60000}}}}, {{"command", {{"SdInfo", sd["SdInfo"]}, {"format_ms", 0}}}}});
    FleetRun format = MakeRun(fleet, fleet.ips(), FormatSdFrame(), false);
    ASSERT_EQ(RunFleetCommand(format), std::vector<FleetOutcome>(2, FleetOutcome::kSent));
    FleetRun check = MakeRun(fleet, fleet.ips(), GetSdInfoFrame(), true);
    std::vector<std::string> cells(2);
    check.limit = 1;
    check.on_answer = [&](size_t row, const std::string& text) { cells[row] = text; };
    RunFleetCommand(check);
    EXPECT_EQ(cells, (std::vector<std::string>{"0 M / 0 M", "32768 M / 32768 M"}));
}

// A listener that records, per connection, what arrived and when the tool closed it (one thread, poll).
class Peer {
public:
    explicit Peer(const std::string& ip) {
        uint32_t addr = 0;
        TextToIpv4(ip, addr);
        listener_ = TcpListen(addr, 0, 1024);
        port_ = LocalPort(listener_);
        thread_ = std::jthread([this](std::stop_token st) { Loop(st); });
    }
    uint16_t port() const { return port_; }
    struct Conn { std::string hex; Clock::time_point got, closed; };
    std::vector<Conn> WaitClosed(size_t count) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return done_.size() >= count; });
        return done_;
    }

private:
    void Loop(std::stop_token st) {
        std::vector<std::pair<Socket, Conn>> open;
        while (!st.stop_requested()) {
            std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
            for (auto& o : open) fds.push_back({o.first.fd(), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = open.size(); i-- > 0;) {
                if (!(fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                uint8_t buf[64];
                size_t n = 0;
                Conn& c = open[i].second;
                if (RecvSome(open[i].first, buf, n) == IoStatus::kOk && n > 0) {
                    if (c.hex.empty()) c.got = Clock::now();
                    c.hex += Hex(std::vector<uint8_t>(buf, buf + n));
                    continue;
                }
                Conn finished = c;
                finished.closed = Clock::now();
                open.erase(open.begin() + static_cast<long>(i));  // closed before anyone is told
                std::lock_guard lock(mu_);
                done_.push_back(finished);
                cv_.notify_all();
            }
            if (fds[0].revents & POLLIN)
                while (Socket s = TcpAccept(listener_, 0)) open.emplace_back(std::move(s), Conn{});
        }
    }
    Socket listener_;
    uint16_t port_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Conn> done_;
    std::jthread thread_;
};

size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// SetAlarmVoice 1 to three cameras: each gets 06 00 00 00 0A 00 01 00 00 00, and the three
// connections close together, 2000 ms after the last send.
TEST(FleetRun, ConnectionsCloseTogetherTwoSecondsAfterTheLastSend) {
    Peer peer("127.0.0.1");
    FleetRun run;
    run.ips = {"127.0.0.1", "127.0.0.1", "127.0.0.1"};
    run.frame = AlarmVoiceFrame(1);
    run.port = peer.port();  // the real hold: no pause injected
    const auto outcomes = RunFleetCommand(run);
    EXPECT_EQ(outcomes, std::vector<FleetOutcome>(3, FleetOutcome::kSent));
    const auto conns = peer.WaitClosed(3);
    ASSERT_EQ(conns.size(), 3u);
    Clock::time_point last_got{}, first_closed = Clock::time_point::max();
    for (const auto& c : conns) {
        EXPECT_EQ(c.hex, "060000000a0001000000");
        last_got = std::max(last_got, c.got);
        first_closed = std::min(first_closed, c.closed);
    }
    EXPECT_GE(first_closed - last_got, std::chrono::milliseconds(1900));
}

// More rows than the 1024 a fixed table would hold: every row is contacted, every connection is held
// to the end and closed, and no descriptor is left behind.
TEST(FleetRun, MoreThan1024RowsFitAndLeaveNoDescriptor) {
    Peer peer("127.0.0.1");
    const size_t before = OpenDescriptors();
    FleetRun run;
    run.ips.assign(1100, "127.0.0.1");
    run.frame = AlarmVoiceFrame(0);
    run.port = peer.port();
    run.limit = 64;
    run.hold_ms = 0;
    const auto outcomes = RunFleetCommand(run);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), FleetOutcome::kSent), 1100);
    const auto conns = peer.WaitClosed(1100);
    ASSERT_EQ(conns.size(), 1100u);
    for (const auto& c : conns) ASSERT_EQ(c.hex, "060000000a0000000000");
    EXPECT_EQ(OpenDescriptors(), before);
}

// Stopping skips the rows not yet started and wakes a row that waits for an answer.
TEST(FleetRun, StopEndsTheRunWithoutWaitingForSilentCameras) {
    LoopbackFleet fleet({{{"faults", {"sd_silent"}}}});
    FleetRun run = MakeRun(fleet, std::vector<std::string>(5, fleet.ips()[0]), GetSdInfoFrame(), true);
    run.limit = 1;
    std::stop_source stop;
    std::jthread stopper([&] {
        while (fleet.Received(0).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.request_stop();
    });
    const auto outcomes = RunFleetCommand(run, stop.get_token());
    EXPECT_EQ(outcomes[0], FleetOutcome::kNoAnswer);
    for (size_t i = 1; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], FleetOutcome::kNotTried) << i;
}

}  // namespace
}  // namespace lp
