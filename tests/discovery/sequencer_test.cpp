// Search replies resolved beside the receiver: order per interface, concurrency, stale searches.
#include "discovery/discovery_receiver.h"
#include "discovery/messages.h"
#include "discovery/reply_sequencer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace lp {
namespace {

// A neighbour table whose answers the test releases address by address.
class GatedResolver {
public:
    std::string Resolve(const std::string& ip) {
        std::unique_lock lock(mu_);
        ++waiting_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_.count(ip) > 0; });
        --waiting_;
        return "MAC-" + ip;
    }
    void Release(const std::string& ip) {
        std::lock_guard lock(mu_);
        released_.insert(ip);
        cv_.notify_all();
    }
    // Blocks until n resolutions are in progress at the same time.
    void AwaitWaiting(int n) {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return waiting_ >= n; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::set<std::string> released_;
    int waiting_ = 0;
};

TEST(ReplySequencerTest, ResolvesTogetherAndRunsInPostedOrderPerLane) {
    GatedResolver arp;
    ReplySequencer seq([&](const std::string& ip) { return arp.Resolve(ip); }, 4);
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> ran;
    auto step = [&](std::string tag) {
        return [&, tag](const std::string& mac) {
            std::lock_guard lock(mu);
            ran.push_back(tag + "=" + mac);
            cv.notify_all();
        };
    };
    int lane_a = 0, lane_b = 0;
    seq.Post(&lane_a, "a1", step("a1"));
    seq.Post(&lane_a, "a2", step("a2"));
    seq.Post(&lane_a, "", step("a3"));  // no address: waits only for the steps before it
    seq.Post(&lane_b, "b1", step("b1"));
    arp.AwaitWaiting(3);  // three addresses resolving at once, none waiting for another

    arp.Release("a2");
    arp.Release("b1");  // lane b does not wait for lane a
    {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return !ran.empty(); });
        EXPECT_EQ(ran, std::vector<std::string>{"b1=MAC-b1"});  // a2 waits behind a1
    }
    arp.Release("a1");
    seq.Drain();
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[0], "b1=MAC-b1");
    EXPECT_EQ(std::vector<std::string>(ran.begin() + 1, ran.end()),
              (std::vector<std::string>{"a1=MAC-a1", "a2=MAC-a2", "a3="}));
}

TEST(ReplySequencerTest, StopDropsWhatIsStillResolving) {
    GatedResolver arp;
    std::atomic<int> ran{0};
    {
        ReplySequencer seq([&](const std::string& ip) { return arp.Resolve(ip); }, 2);
        seq.Post(nullptr, "x", [&](const std::string&) { ++ran; });
        arp.AwaitWaiting(1);
        std::thread stopper([&] { seq.Stop(); });
        while (!seq.stopped()) std::this_thread::yield();  // Stop has begun: it now waits for the resolver
        arp.Release("x");
        stopper.join();
        seq.Post(nullptr, "", [&](const std::string&) { ++ran; });  // ignored once stopped
        EXPECT_TRUE(seq.stopped());
    }
    EXPECT_EQ(ran.load(), 0);
}

// Through the receiver: a type-89 camera's model variant waits for its own row, and a reply that was
// still resolving when the next search cleared the list does not appear in the new list.
TEST(ReplySequencerTest, ReceiverKeepsTheRulesOfTheDeviceList) {
    GatedResolver arp;
    DeviceRegistry registry([&](const std::string& ip) { return arp.Resolve(ip); });
    DiscoveryState state;
    DiscoveryContext ctx{registry, state, nullptr};
    ctx.sequencer = std::make_shared<ReplySequencer>([&](const std::string& ip) { return registry.ResolveMac(ip); });

    HandleDatagram(ctx, nullptr, "192.168.1.10", EncodeSearchReply(89, "cam"), "192.168.1.89");
    HandleDatagram(ctx, nullptr, "192.168.1.10", EncodeModelVariantReply(1), "192.168.1.89");
    arp.AwaitWaiting(1);
    EXPECT_EQ(registry.RowCount(), 0);  // no row before its MAC is known
    arp.Release("192.168.1.89");
    ctx.sequencer->Drain();
    ASSERT_EQ(registry.RowCount(), 1);
    EXPECT_EQ(registry.Cell(0, kColMac), "MAC-192.168.1.89");
    EXPECT_EQ(registry.Cell(0, kColName), "3系列摄像机100万");

    HandleDatagram(ctx, nullptr, "192.168.1.10", EncodeSearchReply(81, "late"), "192.168.1.50");
    arp.AwaitWaiting(1);
    registry.ClearDevices();
    arp.Release("192.168.1.50");
    ctx.sequencer->Drain();
    EXPECT_EQ(registry.RowCount(), 0);
}

}  // namespace
}  // namespace lp
