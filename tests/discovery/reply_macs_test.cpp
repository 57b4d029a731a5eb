// Matching each search reply to the frame that carried it: cameras that share an address (and even
// send identical replies) each get their own frame's MAC, in the order their frames came; a reply
// whose frame is never reported falls back to the neighbour table.
#include "discovery/reply_macs.h"

#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace lp {
namespace {

using namespace std::chrono_literals;

const std::vector<uint8_t> kReply{100, 0, 81, 0, 10, 0, 'C', 'A', 'M', 0};
const MacAddress kMacA{0x02, 0, 0, 0, 0x10, 0x05};
const MacAddress kMacB{0x02, 0, 0, 0, 0x10, 0x06};
char kLaneOne, kLaneTwo;  // two sockets, by address

FrameReport Report(int ifindex, const std::string& ip, const MacAddress& mac, PayloadKey key) {
    FrameReport r;
    r.ifindex = static_cast<uint32_t>(ifindex);
    TextToIpv4(ip, r.frame.source_ip_be);
    r.frame.source_mac = mac;
    r.frame.key = key;
    return r;
}

MacQuery Query(const std::string& ip, int ifindex, PayloadKey key, const void* lane) { return {ip, ifindex, key, lane}; }

// Resolves and returns a future of the MAC.
std::future<std::string> Ask(ReplyMacs& macs, const MacQuery& q) {
    auto p = std::make_shared<std::promise<std::string>>();
    auto f = p->get_future();
    macs.Resolve(q, [p](std::string mac) { p->set_value(std::move(mac)); });
    return f;
}

std::string Within(std::future<std::string>& f, std::chrono::milliseconds limit = 5s) {
    if (f.wait_for(limit) != std::future_status::ready) return "(no answer)";
    return f.get();
}

TEST(ReplyMacsTest, CamerasSharingAnAddressGetTheirOwnFramesMacInArrivalOrder) {
    ReplyMacs macs(60'000);
    macs.ExpectReports();
    const PayloadKey key = KeyOfPayload(kReply);  // both cameras send the very same reply
    macs.OnFrame(Report(2, "192.168.1.105", kMacA, key));
    macs.OnFrame(Report(2, "192.168.1.105", kMacB, key));

    auto first = Ask(macs, Query("192.168.1.105", 2, key, &kLaneOne));
    auto second = Ask(macs, Query("192.168.1.105", 2, key, &kLaneOne));
    EXPECT_EQ(Within(first), "02:00:00:00:10:05");
    EXPECT_EQ(Within(second), "02:00:00:00:10:06");

    // A second address on the same interface received the same datagrams: it takes each frame too.
    auto other_socket = Ask(macs, Query("192.168.1.105", 2, key, &kLaneTwo));
    EXPECT_EQ(Within(other_socket), "02:00:00:00:10:05");
}

TEST(ReplyMacsTest, AReplyWaitsForItsFrame) {
    ReplyMacs macs(60'000);
    macs.ExpectReports();
    const PayloadKey key = KeyOfPayload(kReply);
    auto a = Ask(macs, Query("192.168.1.105", 2, key, &kLaneOne));
    auto b = Ask(macs, Query("192.168.1.105", 2, key, &kLaneOne));
    // Another interface, another address or another reply is not this reply's frame.
    macs.OnFrame(Report(3, "192.168.1.105", kMacB, key));
    macs.OnFrame(Report(2, "192.168.1.106", kMacB, key));
    macs.OnFrame(Report(2, "192.168.1.105", kMacB, KeyOfPayload(std::vector<uint8_t>(kReply.begin(), kReply.end() - 1))));
    EXPECT_EQ(a.wait_for(50ms), std::future_status::timeout);

    macs.OnFrame(Report(2, "192.168.1.105", kMacA, key));
    EXPECT_EQ(Within(a), "02:00:00:00:10:05");
    EXPECT_EQ(b.wait_for(0ms), std::future_status::timeout);
    macs.OnFrame(Report(2, "192.168.1.105", kMacB, key));
    EXPECT_EQ(Within(b), "02:00:00:00:10:06");
}

TEST(ReplyMacsTest, WithoutItsFrameAReplyFallsBackToTheNeighbourTable) {
    ReplyMacs macs(50);
    macs.ExpectReports();
    // Loopback never gets a neighbour entry: the table's answer is "unknown", after its time-out.
    auto late = Ask(macs, Query("127.0.0.1", 1, KeyOfPayload(kReply), &kLaneOne));
    EXPECT_EQ(Within(late), "");
    auto bad = Ask(macs, Query("not an address", 1, KeyOfPayload(kReply), &kLaneOne));
    EXPECT_EQ(Within(bad, 0ms), "");
}

TEST(ReplyMacsTest, StopDropsWaitingReplies) {
    auto macs = std::make_unique<ReplyMacs>(60'000);
    macs->ExpectReports();
    bool called = false;
    macs->Resolve(Query("192.168.1.105", 2, KeyOfPayload(kReply), &kLaneOne), [&](std::string) { called = true; });
    macs->Stop();
    macs->OnFrame(Report(2, "192.168.1.105", kMacA, KeyOfPayload(kReply)));
    macs.reset();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lp
