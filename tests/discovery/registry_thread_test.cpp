// The device list under its real threads: receivers on several interfaces adding rows through the
// MAC resolvers while the window's thread sorts, reads and clears the list.
#include "discovery/discovery_receiver.h"
#include "discovery/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace lp {
namespace {

std::string MacOf(const std::string& ip) { return "02:" + ip; }

std::string Ip(int lane, int n) { return "10." + std::to_string(lane) + "." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1); }

// Counts what the list tells its view; runs under the registry's lock, so it only counts.
struct CountingObserver : RegistryObserver {
    std::atomic<int> events{0};
    void RowsReset() override { ++events; }
    void RowInserted(int) override { ++events; }
    void RowChanged(int) override { ++events; }
    void RowRemoved(int) override { ++events; }
};

TEST(RegistryThreadTest, ReceiversAddRowsWhileTheListIsSortedAndCleared) {
    DeviceRegistry registry(MacOf);
    CountingObserver observer;
    registry.SetObserver(&observer);
    DiscoveryState state;
    DiscoveryContext ctx{registry, state, nullptr};
    ctx.sequencer = std::make_shared<ReplySequencer>([&](const std::string& ip) { return registry.ResolveMac(ip); }, 4);
    constexpr int kLanes = 3, kReplies = 300;
    // Lanes are told apart by the socket pointer only; these are never dereferenced.
    const std::shared_ptr<MulticastSocket> lanes[kLanes] = {
        std::shared_ptr<MulticastSocket>(reinterpret_cast<MulticastSocket*>(0x10), [](MulticastSocket*) {}),
        std::shared_ptr<MulticastSocket>(reinterpret_cast<MulticastSocket*>(0x20), [](MulticastSocket*) {}),
        std::shared_ptr<MulticastSocket>(reinterpret_cast<MulticastSocket*>(0x30), [](MulticastSocket*) {})};
    auto receive = [&](int lane, int count) {
        for (int n = 0; n < count; ++n)
            HandleDatagram(ctx, lanes[lane], "10.0.0.1", EncodeSearchReply(81, "cam" + std::to_string(n)), Ip(lane, n));
    };

    std::atomic<bool> done{false};
    std::thread window([&] {
        for (int i = 0; !done; ++i) {
            registry.Sort(i % kColumnCount, i % 2 == 0);
            for (const auto& row : registry.Rows()) EXPECT_EQ(row.cells[kColMac], MacOf(row.cells[kColIp]));
            (void)registry.Cell(0, kColIp);
            (void)registry.HasDuplicateIpOrMac();
            if (i % 7 == 0) registry.ClearDevices();
        }
    });
    std::vector<std::thread> receivers;
    for (int lane = 0; lane < kLanes; ++lane) receivers.emplace_back(receive, lane, kReplies);
    for (auto& t : receivers) t.join();
    ctx.sequencer->Drain();
    done = true;
    window.join();
    EXPECT_GT(observer.events.load(), 0);

    // A quiet search afterwards: every reply listed once, each interface's rows in arrival order.
    registry.ClearDevices();
    receivers.clear();
    for (int lane = 0; lane < kLanes; ++lane) receivers.emplace_back(receive, lane, 50);
    for (auto& t : receivers) t.join();
    ctx.sequencer->Drain();
    const auto rows = registry.Rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kLanes * 50));
    std::map<std::string, int> next_of_lane;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cells[kColSeq], std::to_string(i + 1));
        const std::string& ip = rows[i].cells[kColIp];
        const std::string lane = ip.substr(0, ip.find('.', 3));
        EXPECT_EQ(ip, Ip(std::stoi(lane.substr(3)), next_of_lane[lane]++)) << "row " << i;
    }
    ctx.sequencer->Stop();
    registry.SetObserver(nullptr);
}

}  // namespace
}  // namespace lp
