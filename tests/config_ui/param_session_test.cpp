// The dialog's command connection on its worker: load, sets in the order queued, keep-alive, and a
// camera that cannot be reached.
#include "config_ui/param_session.h"
#include "sim_fleet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

namespace lp {
namespace {

TEST(config_ui_Session, LoadsThenSendsInOrderAndKeepsAlive) {
    test::SimFleet fleet("127.77.7", 1, 15505, {{"Version", "v00.00.08.16"}, {"Title", "CAM-A"}});
    ASSERT_TRUE(fleet.ok());
    ParamSession::Options opt;
    // A 100 ms keep-alive period lets the test see several keep-alives within its wait.
    opt.keep_alive_ms = 100;
    ParamSession session(opt);
    // Open reports the load through its callback; the promise blocks the test until that result
    // arrives.
    std::promise<ParamSession::LoadResult> loaded;
    session.Open(fleet.ip(0), 15505, [&](ParamSession::LoadResult r) { loaded.set_value(std::move(r)); });
    ParamSession::LoadResult r = loaded.get_future().get();
    ASSERT_TRUE(r.connected);
    ASSERT_TRUE(r.loaded);
    EXPECT_EQ(r.values.title, "CAM-A");
    EXPECT_EQ(r.values.version, "v00.00.08.16");

    ParamValues v = r.values;
    v.mirror = true;
    // The sets and the query are queued on the worker in order, so the GetTitle reply can only
    // come after both sets have been handled.
    session.Send(MakeSetU32("SetMirror", 1));
    session.Send(TitleSet("CAM-B"));
    std::promise<std::optional<std::vector<uint8_t>>> title;
    session.Query("GetTitle", 0, [&](auto p) { title.set_value(std::move(p)); });
    auto p = title.get_future().get();
    ASSERT_TRUE(p);
    EXPECT_EQ(DecodeText(*p), "CAM-B");
    // The sim's stored mirror value shows that SetMirror reached the camera.
    EXPECT_EQ(fleet.server(0).Value("GetMirror").value("value", 0), 1);

    // Keep-alives go out on the idle connection.
    EXPECT_TRUE(session.WaitForKeepAlives(2, 10000));
    EXPECT_GE(session.keep_alives_sent(), 2u);
    auto rx = fleet.Received(0);
    // Received lists command names in arrival order; at least one of them is a keep-alive.
    EXPECT_GE(std::count(rx.begin(), rx.end(), "KeepAlive"), 1);
}

TEST(config_ui_Session, UnreachableCameraLeavesDefaultsAndDropsSets) {
    ParamSession::Options opt;
    // Bounds how long Open waits on an address where nothing listens.
    opt.connect.connect_wait_ms = 500;
    ParamSession session(opt);
    std::promise<ParamSession::LoadResult> loaded;
    session.Open("127.77.8.9", 15505, [&](ParamSession::LoadResult r) { loaded.set_value(std::move(r)); });
    ParamSession::LoadResult r = loaded.get_future().get();
    EXPECT_FALSE(r.connected);
    EXPECT_FALSE(r.loaded);
    EXPECT_TRUE(r.asked.empty());
    // With no load, the values keep their defaults, such as main_frame_rate 20.
    EXPECT_EQ(r.values.main_frame_rate, 20);
    session.Send(MakeSetU32("SetMirror", 1));
    // Drain waits until the queued set has been handled; with no connection it is dropped and no
    // keep-alive goes out.
    session.Drain();
    EXPECT_FALSE(session.connected());
    EXPECT_EQ(session.keep_alives_sent(), 0u);
}

// The keep-alive period starts when the load has ended, however long the load took.
TEST(config_ui_Session, KeepAliveCountsFromTheEndOfTheLoad) {
    // The cmd_slow sim with slow_ms 40 makes each answer slow, so the load takes a while; the
    // first keep-alive must still wait a full period after it.
    test::SimFleet fleet("127.77.9", 1, 15505, {{"Version", "v00.00.08.16"}, {"slow_ms", 40}}, {"cmd_slow"});
    ASSERT_TRUE(fleet.ok());
    ParamSession::Options opt;
    opt.keep_alive_ms = 600;
    ParamSession session(opt);
    std::promise<std::chrono::steady_clock::time_point> loaded;
    session.Open(fleet.ip(0), 15505, [&](ParamSession::LoadResult) { loaded.set_value(std::chrono::steady_clock::now()); });
    const auto end_of_load = loaded.get_future().get();
    ASSERT_TRUE(session.WaitForKeepAlives(1, 10000));
    // 550 rather than 600 ms leaves room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - end_of_load, std::chrono::milliseconds(550));
}

// Closing while the camera has stopped answering returns at once and drops what was queued.
TEST(config_ui_Session, CloseCutsTheLoadShort) {
    // After the version reply this camera stays silent, so the load blocks waiting on GetTitle.
    test::SimFleet fleet("127.77.10", 1, 15505, {{"Version", "v00.00.08.16"}}, {"cmd_silent_after_version"});
    ASSERT_TRUE(fleet.ok());
    ParamSession session;
    bool done = false;
    session.Open(fleet.ip(0), 15505, [&](ParamSession::LoadResult r) { done = !r.loaded; });
    session.Send(MakeSetU32("SetMirror", 1));
    // Close is called only once GetTitle has reached the camera, that is, while the load is
    // waiting on a reply that never comes.
    ASSERT_TRUE(fleet.WaitReceived(0, "GetTitle"));
    const auto t0 = std::chrono::steady_clock::now();
    session.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // The callback has run by the time Close returns.
    EXPECT_TRUE(done);  // the load ended, as not loaded
    auto rx = fleet.Received(0);
    EXPECT_EQ(std::count(rx.begin(), rx.end(), "SetMirror"), 0);
}

}  // namespace
}  // namespace lp
