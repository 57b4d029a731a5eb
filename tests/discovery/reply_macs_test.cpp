// Matching each search reply to the frame that carried it: cameras that share an address (and even
// send identical replies) each get their own frame's MAC, in the order their frames came; a reply
// whose frame is never reported falls back to the neighbour table.
#include "discovery/reply_macs.h"

#include "platform/socket.h"
#include "tests/discovery/fake_frame_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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

TEST(ReplyMacsStartTest, StartingDoesNotWaitForTheReaderAndRepliesWaitForItsFrames) {
    const PayloadKey key = KeyOfPayload(kReply);
    FakeFrameReader fake("read _ < \"$GO\"\n" + FakeFrameReader::Printf() + "\n" +
                         FakeFrameReader::Printf(Report(2, "192.168.1.105", kMacB, key)) + "\ncat >/dev/null");
    ReplyMacs macs(60'000);
    bool failed = false;
    macs.StartFrames(fake.program(), {"eth0"}, [&](const std::string&) { failed = true; });
    // The program waits for the test: StartFrames came back all the same.
    EXPECT_TRUE(macs.frames_starting());
    auto reply = Ask(macs, Query("192.168.1.105", 2, key, &kLaneOne));
    EXPECT_EQ(reply.wait_for(50ms), std::future_status::timeout);

    ASSERT_TRUE(fake.Go());
    EXPECT_TRUE(macs.WaitFrames());
    EXPECT_EQ(Within(reply), "02:00:00:00:10:06");
    EXPECT_TRUE(macs.frames());
    macs.Stop();
    EXPECT_FALSE(failed);
}

TEST(ReplyMacsStartTest, AReaderThatCannotStartFallsBackWithItsReason) {
    struct Case {
        const char* what;
        std::string body;
        std::string reason;  // empty: the program's path + " did not start"
    };
    const Case cases[] = {
        {"says why and ends", "echo 'packet socket on eth0: Operation not permitted' >&2; exit 1",
         "packet socket on eth0: Operation not permitted"},
        {"stays silent", "cat >/dev/null", ""},
        {"sends a frame instead of ready", FakeFrameReader::Printf(Report(2, "192.168.1.105", kMacA, {})) + "; cat >/dev/null", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFrameReader fake(c.body);
        ReplyMacs macs(60'000);
        std::promise<std::string> why;
        macs.StartFrames(fake.program(), {"eth0"}, [&](const std::string& w) { why.set_value(w); }, 200);
        auto reason = why.get_future();
        EXPECT_EQ(Within(reason), c.reason.empty() ? fake.program() + " did not start" : c.reason);
        EXPECT_FALSE(macs.WaitFrames());
        EXPECT_FALSE(macs.frames());
        // Replies now ask the neighbour table (which knows nothing of loopback) instead of waiting a
        // minute for a frame.
        auto reply = Ask(macs, Query("127.0.0.1", 1, KeyOfPayload(kReply), &kLaneOne));
        EXPECT_EQ(Within(reply), "");
    }
}

TEST(ReplyMacsStartTest, StopWhileTheReaderStartsEndsItWithoutAWarning) {
    FakeFrameReader fake("read _ < \"$GO\"");
    ReplyMacs macs(60'000);
    bool failed = false;
    macs.StartFrames(fake.program(), {"eth0"}, [&](const std::string&) { failed = true; });
    std::thread waiter([&] { EXPECT_FALSE(macs.WaitFrames({}, 60'000)); });
    macs.Stop();  // wakes the waiter, ends the program
    waiter.join();
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace lp
