// The wall with real stream clients against cameras whose connect is never answered (their SYNs
// are dropped, as when a camera is unplugged): stopping such panes, or closing the wall, cuts the
// connects short at once, and the open workers they held serve the next camera straight away.
#include "app/stream_pane_client.h"
#include "app/video_wall.h"
#include "media/render/video_renderer.h"
#include "platform/clock.h"
#include "platform/tcp.h"
#include "tests/stream/stream_test_util.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

namespace lp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::RecordingNotices;
using test::SimStreamCamera;
using test::TestIp;

constexpr uint16_t kPort = 5505;

// The camera's command port with a full accept queue: a listener that takes no more connections
// (backlog 0) and one connection nobody accepts. The kernel drops every further SYN, so a connect
// waits just as it does for an address that nothing answers.
struct SilentAddress {
    explicit SilentAddress(const std::string& ip) : ip(ip) {
        EXPECT_TRUE(ResolveIpv4(ip, addr));
        listener = TcpListen(addr, kPort, 0);
        filler = TcpConnect(addr, kPort, 200);  // may itself be dropped; either way the queue is full
    }
    // A connect to it neither succeeds nor is refused within 300 ms.
    bool DropsSyns() const {
        const auto t0 = Clock::now();
        const Socket s = TcpConnect(addr, kPort, 300);
        return !s && Clock::now() - t0 >= 250ms;
    }
    std::string ip;
    uint32_t addr = 0;
    Socket listener, filler;
};

// Sockets of this network namespace still waiting for the answer to their SYN, to one of `to`
// (addresses in network byte order) on the command port.
int ConnectsWaitingFor(const std::set<uint32_t>& to) {
    std::ifstream f("/proc/net/tcp");
    std::string line;
    std::getline(f, line);  // header
    int n = 0;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string slot, local, remote, state;
        in >> slot >> local >> remote >> state;
        const auto colon = remote.find(':');
        if (state != "02" || colon == std::string::npos) continue;  // 02: SYN_SENT
        // The address is printed as the 32-bit value in memory order, the port in host order.
        const uint32_t a = static_cast<uint32_t>(std::stoul(remote.substr(0, colon), nullptr, 16));
        const unsigned long port = std::stoul(remote.substr(colon + 1), nullptr, 16);
        n += port == kPort && to.count(a);
    }
    return n;
}

// The UI thread's part of a wall whose stream work runs on its workers.
struct WallUnderTest {
    CVideoRenderer renderer{nullptr, 640, 480};
    RecordingNotices notices;
    std::mutex mu;
    std::condition_variable cv;
    bool woken = false;
    std::unique_ptr<VideoWall> wall;

    WallUnderTest() {
        renderer.SetLayout(16);
        EXPECT_EQ(renderer.CreateSurfaces(), 0);
        WallHooks hooks;
        hooks.wake = [this] {
            std::lock_guard g(mu);
            woken = true;
            cv.notify_all();
        };
        wall = std::make_unique<VideoWall>(4, MakeStreamPaneFactory({&renderer, &notices, nullptr, nullptr}), &renderer,
                                           TickMs, hooks);
    }
    // Delivers what the workers report until done() or the deadline.
    bool DeliverUntil(const std::function<bool()>& done, Clock::time_point deadline) {
        for (;;) {
            wall->DeliverCompleted();
            if (done()) return true;
            std::unique_lock g(mu);
            if (!cv.wait_until(g, std::min(deadline, Clock::now() + 20ms), [&] { return woken; }) &&
                Clock::now() >= deadline)
                return done();
            woken = false;
        }
    }
};

TEST(WallOpenTest, ConnectsNobodyAnswersAreCutShort) {
    SimStreamCamera cam({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}}}}, TestIp(90));
    ASSERT_TRUE(cam.ok());
    std::vector<std::unique_ptr<SilentAddress>> silent;
    std::set<uint32_t> silent_addrs;
    for (int i = 0; i < VideoWall::kOpenWorkers; ++i) {
        silent.push_back(std::make_unique<SilentAddress>(TestIp(100 + i)));
        silent_addrs.insert(silent.back()->addr);
    }
    ASSERT_TRUE(silent[0]->DropsSyns()) << "this kernel answers or refuses a connect to a full accept queue";

    WallUnderTest w;
    VideoWall& wall = *w.wall;
    auto connects_waiting = [&](int n) {
        return w.DeliverUntil([&] { return ConnectsWaitingFor(silent_addrs) == n; }, Clock::now() + 5s);
    };

    // Every open worker waits in a connect; the answering camera's open is queued behind them.
    for (const auto& s : silent) wall.ToggleLiveView(s->ip);
    const int pane = wall.ToggleLiveView(cam.cam.ip);
    ASSERT_EQ(pane, VideoWall::kOpenWorkers);
    ASSERT_TRUE(connects_waiting(VideoWall::kOpenWorkers));
    EXPECT_TRUE(wall.PaneOpening(pane));

    // The operator stops the silent panes: at once, their connects end, and the queued camera
    // gets a worker and shows its picture well within the 4 s a connect would otherwise wait.
    const auto t0 = Clock::now();
    for (const auto& s : silent) wall.ToggleLiveView(s->ip);
    EXPECT_LT(Clock::now() - t0, 500ms);
    EXPECT_TRUE(w.DeliverUntil([&] { return ConnectsWaitingFor(silent_addrs) == 0; }, t0 + 500ms))
        << "the abandoned connects still wait";
    EXPECT_TRUE(w.DeliverUntil([&] { return w.renderer.DrawnCount(pane) > 0; }, t0 + 2s))
        << "the queued camera waited for the abandoned connects";
    EXPECT_TRUE(w.DeliverUntil([&] { return wall.outstanding() == 0; }, t0 + 2s));
    EXPECT_FALSE(wall.PaneOpening(pane));
    EXPECT_TRUE(w.notices.messages().empty()) << "an abandoned open told the operator";

    // Closing the wall (the window) while the connects wait again returns at once.
    for (const auto& s : silent) wall.ToggleLiveView(s->ip);
    ASSERT_TRUE(connects_waiting(VideoWall::kOpenWorkers));
    const auto t1 = Clock::now();
    wall.Shutdown();
    EXPECT_LT(Clock::now() - t1, 1s);
    EXPECT_EQ(ConnectsWaitingFor(silent_addrs), 0);
    EXPECT_TRUE(w.notices.messages().empty());
}

}  // namespace
}  // namespace lp
