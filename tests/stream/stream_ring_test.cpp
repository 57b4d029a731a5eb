// Frame reassembly in the ring, and the pacing rules of the play worker.
#include "media/stream/stream_pacing.h"
#include "media/stream/stream_ring.h"
#include "media/stream/stream_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace lp {
namespace {

// Builds one media packet: an encoded header with type 0 (a video type, by the wire test's
// low-nibble rule) whose length field is `length`, then `length` copies of `fill`, so the first
// payload byte tells packets apart when they are drained.
std::vector<uint8_t> Packet(uint32_t length, uint8_t fill, uint32_t ts = 0) {
    const auto h = EncodeMediaHeader({0, ts, length});
    std::vector<uint8_t> p(h.begin(), h.end());
    p.resize(h.size() + length, fill);
    return p;
}

// Joins packets into one byte stream so that a single receive can carry several packets, or a
// packet and a part of the next.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies one receive's bytes into the ring the way the receive worker does.
FrameRing::Outcome Receive(FrameRing& ring, std::span<const uint8_t> bytes, const std::atomic<bool>& running) {
    // The bytes must fit in the free part of the write slot; a larger memcpy would run past it, so
    // the expectation guards the helper itself.
    auto space = ring.FreeSpace();
    EXPECT_LE(bytes.size(), space.size());
    std::memcpy(space.data(), bytes.data(), bytes.size());
    // OnDataReceived publishes every complete packet; when the ring is full it can block until a
    // slot is released or `running` turns false.
    return ring.OnDataReceived(bytes.size(), running);
}

// Takes every published packet: (payload length, first payload byte).
std::vector<std::pair<uint32_t, int>> Drain(FrameRing& ring) {
    std::vector<std::pair<uint32_t, int>> out;
    // Each PeekFrame is decoded and recorded before ReleaseFrame, because the span points into the
    // slot that the release hands back to the writer.
    while (ring.Filled() > 0) {
        auto f = ring.PeekFrame();
        auto h = DecodeMediaHeader(f.first<kMediaHeaderBytes>());
        // An empty payload has no first byte, so -1 marks it; this is why the empty packet `c` is
        // expected as {0, -1}.
        out.emplace_back(h.length, h.length ? f[kMediaHeaderBytes] : -1);
        ring.ReleaseFrame();
    }
    return out;
}

// One reassembly scenario: the byte stream, how it is cut into receives, and the packets and
// leftover write-slot bytes expected after all receives.
struct ReassemblyCase {
    const char* name;
    std::vector<uint8_t> stream;
    std::vector<size_t> cuts;  // sizes of the receives; the rest comes in the last one
    std::vector<std::pair<uint32_t, int>> published;
    size_t pending;  // bytes left in the write slot
    FrameRing::Outcome outcome = FrameRing::Outcome::kOk;
};

TEST(stream_ring, ReassemblesPacketsFromReceives) {
    // The header is 18 bytes, so `a` is 118 bytes and `d` 3018; the cut 118 + 1000 in "one and a
    // half" delivers all of `a` plus the first 1000 bytes of `d`.
    const auto a = Packet(100, 0xA1), b = Packet(5, 0xB2), c = Packet(0, 0), d = Packet(3000, 0xD4);
    // Example: in "next header incomplete" only 7 of `b`'s 18 header bytes arrive, so nothing
    // beyond `a` is published and 7 bytes stay pending; in "empty packet completed by a later
    // receive" the cut at 118 + 9 splits `c`'s header and the final receive's 9 bytes complete it.
    const std::vector<ReassemblyCase> cases = {
        {"exactly one packet", a, {}, {{100, 0xA1}}, 0},
        {"two in one receive", Concat({a, b}), {}, {{100, 0xA1}, {5, 0xB2}}, 0},
        {"three with an empty payload", Concat({a, c, b}), {}, {{100, 0xA1}, {0, -1}, {5, 0xB2}}, 0},
        {"header split across receives", Concat({a, b}), {10, 20}, {{100, 0xA1}, {5, 0xB2}}, 0},
        {"only 10 header bytes so far", a, {10}, {{100, 0xA1}}, 0},
        {"one and a half", Concat({a, d}), {118 + 1000}, {{100, 0xA1}, {3000, 0xD4}}, 0},
        {"next header incomplete", Concat({a, std::vector<uint8_t>(b.begin(), b.begin() + 7)}), {}, {{100, 0xA1}}, 7},
        {"exactly 18 bytes: header without payload yet", std::vector<uint8_t>(d.begin(), d.begin() + 18), {},
         {}, 18},
        {"a lone empty packet ends the receive", c, {}, {{0, -1}}, 0},
        {"empty packet last in a receive", Concat({a, c}), {}, {{100, 0xA1}, {0, -1}}, 0},
        {"empty packet completed by a later receive", Concat({a, c}), {118 + 9}, {{100, 0xA1}, {0, -1}}, 0},
        {"packet larger than 1 MiB", Packet(0, 0), {}, {}, 0, FrameRing::Outcome::kOversize},
    };
    // Taken by value because the oversize case replaces its stream below.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        if (c.outcome == FrameRing::Outcome::kOversize) {
            // Only the header is sent; its length announces 1 MiB of payload, more than a slot holds.
            const auto h = EncodeMediaHeader({0, 0, static_cast<uint32_t>(FrameRing::kSlotCapacity)});
            c.stream.assign(h.begin(), h.end());
            // The header announces kSlotCapacity payload bytes, which together with the 18 header
            // bytes exceed one slot, so the ring reports kOversize instead of waiting for the
            // payload.
            c.stream.push_back(1);
        }
        FrameRing ring;
        std::atomic<bool> running{true};
        std::vector<std::pair<uint32_t, int>> got;
        size_t at = 0;
        FrameRing::Outcome last = FrameRing::Outcome::kOk;
        // Each receive is drained at once, as a player keeping up would do, so these cases never
        // fill the ring; `at` tracks how much of the stream has been sent.
        auto feed = [&](size_t n) {
            last = Receive(ring, std::span(c.stream).subspan(at, n), running);
            at += n;
            auto d = Drain(ring);
            got.insert(got.end(), d.begin(), d.end());
        };
        for (size_t n : c.cuts) feed(n);
        // The last receive takes whatever the cuts left; with no cuts it is the whole stream in
        // one receive.
        feed(c.stream.size() - at);
        EXPECT_EQ(got, c.published);
        EXPECT_EQ(last, c.outcome);
        if (c.outcome == FrameRing::Outcome::kOk) {
            EXPECT_EQ(ring.Fill(), c.pending);
        }
    }
}

TEST(stream_ring, LargestPacketThatFitsIsPublished) {
    FrameRing ring;
    std::atomic<bool> running{true};
    // Header plus payload equal kSlotCapacity exactly: the largest packet that fits. One more
    // payload byte makes it the oversize case above.
    const auto p = Packet(static_cast<uint32_t>(FrameRing::kSlotCapacity - kMediaHeaderBytes), 0x5A);
    EXPECT_EQ(Receive(ring, p, running), FrameRing::Outcome::kOk);
    EXPECT_EQ(ring.Filled(), 1);
    EXPECT_EQ(ring.Fill(), 0u);
}

TEST(stream_ring, SurplusWaitsForAFreeSlotWhenTheRingIsFull) {
    FrameRing ring;
    std::atomic<bool> running{true};
    // Packets with fill bytes 0 to kSlots - 2 fill every slot but one; the first of them sits in
    // slot 0.
    for (int i = 0; i < FrameRing::kSlots - 1; ++i) ASSERT_EQ(Receive(ring, Packet(8, uint8_t(i)), running), FrameRing::Outcome::kOk);
    // The tenth packet fills the ring; the eleventh's first bytes came in the same receive.
    const auto tenth = Packet(8, 9), eleventh = Packet(40, 0xEE);
    const auto bytes = Concat({tenth, std::vector<uint8_t>(eleventh.begin(), eleventh.begin() + 30)});
    std::atomic<bool> returned{false};
    // The receive must run on its own thread because it blocks: after publishing the tenth packet,
    // the 30 surplus bytes need slot 0, which the reader still holds.
    std::thread receiver([&] {
        EXPECT_EQ(Receive(ring, bytes, running), FrameRing::Outcome::kOk);
        returned = true;
    });
    while (ring.Filled() < FrameRing::kSlots) std::this_thread::yield();
    EXPECT_FALSE(returned.load());  // waiting: slot 0 still belongs to the player
    auto f = ring.PeekFrame();
    EXPECT_EQ(f[kMediaHeaderBytes], 0);
    ring.ReleaseFrame();
    receiver.join();
    // Releasing slot 0 lets the receiver move the 30 surplus bytes there: 18 header bytes and 12
    // of the 40 payload bytes.
    EXPECT_EQ(ring.WriteSlot(), 0);
    EXPECT_EQ(ring.Fill(), 30u);
    // The rest of the eleventh completes it in slot 0, after the nine older ones.
    EXPECT_EQ(Receive(ring, std::span(eleventh).subspan(30), running), FrameRing::Outcome::kOk);
    auto order = Drain(ring);
    ASSERT_EQ(order.size(), 10u);
    // Fill bytes 1 to 9 come first, because slot 0's packet was already taken by the reader above.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(order[i].second, i + 1);
    EXPECT_EQ(order[9], (std::pair<uint32_t, int>{40, 0xEE}));
}

// The non-blocking path returns kFull instead of waiting and keeps the surplus pending;
// ResumePending retries moving it and succeeds only after a slot is released.
TEST(stream_ring, NoWaitSideKeepsTheSurplusUntilASlotIsFree) {
    FrameRing ring;
    std::atomic<bool> running{true};
    for (int i = 0; i < FrameRing::kSlots - 1; ++i) ASSERT_EQ(Receive(ring, Packet(8, uint8_t(i)), running), FrameRing::Outcome::kOk);
    const auto eleventh = Packet(40, 0xEE);
    const auto bytes = Concat({Packet(8, 9), std::vector<uint8_t>(eleventh.begin(), eleventh.begin() + 30)});
    auto space = ring.FreeSpace();
    std::memcpy(space.data(), bytes.data(), bytes.size());
    EXPECT_EQ(ring.OnDataReceivedNoWait(bytes.size()), FrameRing::Outcome::kFull);
    EXPECT_TRUE(ring.Pending());
    EXPECT_EQ(ring.ResumePending(), FrameRing::Outcome::kFull);  // still no free slot
    std::vector<std::pair<uint32_t, int>> got;
    {
        auto f = ring.PeekFrame();
        got.emplace_back(8, f[kMediaHeaderBytes]);
        ring.ReleaseFrame();
    }
    // The release above freed slot 0, so the 30 pending bytes move there and the slot's fill
    // becomes 30.
    EXPECT_EQ(ring.ResumePending(), FrameRing::Outcome::kOk);
    EXPECT_FALSE(ring.Pending());
    EXPECT_EQ(ring.Fill(), 30u);
    space = ring.FreeSpace();
    std::memcpy(space.data(), eleventh.data() + 30, eleventh.size() - 30);
    EXPECT_EQ(ring.OnDataReceivedNoWait(eleventh.size() - 30), FrameRing::Outcome::kOk);
    auto rest = Drain(ring);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_EQ(got.size(), 11u);
    // Fill bytes 0 to 9: slot 0's packet was taken before the rest were drained.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i].second, i);
    EXPECT_EQ(got[10], (std::pair<uint32_t, int>{40, 0xEE}));
}

// A receiver blocked on a full ring, with a whole second packet still unpublished, must return
// kStopped when the worker is stopped.
TEST(stream_ring, StoppingReleasesAReceiverWaitingOnAFullRing) {
    FrameRing ring;
    std::atomic<bool> running{true};
    for (int i = 0; i < FrameRing::kSlots - 1; ++i) Receive(ring, Packet(8, 1), running);
    const auto bytes = Concat({Packet(8, 2), Packet(8, 3)});
    FrameRing::Outcome out = FrameRing::Outcome::kOk;
    std::thread receiver([&] { out = Receive(ring, bytes, running); });
    while (ring.Filled() < FrameRing::kSlots) std::this_thread::yield();
    // `running` is cleared before WakeAll so that the woken receiver sees the stop instead of
    // going back to waiting.
    running = false;
    ring.WakeAll();
    receiver.join();
    EXPECT_EQ(out, FrameRing::Outcome::kStopped);
}

// The table shows the rules: a timestamp step of 1 to 400 ms is the delay, a step of 0, a backward
// step or more than 400 gives 40, and the unsigned difference handles wrap (0xFFFFFFF0 to 0x18 is
// 40). With 6 or 9 frames filled, delays over 100 lose 30, over 60 lose 20 and over 30 lose 10
// (200 to 170, 100 to 80, 31 to 21, 30 stays), while 5 filled changes nothing.
TEST(stream_pacing, ComputeFrameDelay) {
    struct Case {
        uint32_t last, ts;
        int filled;
        int delay;
    } cases[] = {
        {1000, 1040, 0, 40},  {1000, 1033, 3, 33},  {1000, 1400, 0, 400}, {1000, 1401, 0, 40},
        {1000, 1000, 0, 40},  {1000, 960, 0, 40},   // backwards
        {0xFFFFFFF0u, 0x18, 0, 40},                   // wraps forwards by 40
        {1000, 1200, 6, 170}, {1000, 1101, 6, 71},   {1000, 1100, 6, 80}, {1000, 1061, 6, 41},
        {1000, 1060, 6, 50},  {1000, 1031, 6, 21},   {1000, 1030, 6, 30}, {1000, 1200, 5, 200},
        {1000, 1000, 9, 30},  // default 40 shortened as well
    };
    for (const auto& c : cases) {
        uint32_t last = c.last;
        EXPECT_EQ(ComputeFrameDelay(c.ts, last, c.filled), c.delay) << c.last << " -> " << c.ts << " filled " << c.filled;
        // `last` is always updated to the new timestamp, even when the step was rejected and 40
        // was used.
        EXPECT_EQ(last, c.ts);
    }
}

TEST(stream_pacing, SleepAfterAFrame) {
    struct Case {
        int delay;
        uint64_t elapsed;
        int filled;
        uint32_t sleep;
    } cases[] = {
        {40, 10, 7, 25}, {40, 35, 7, 0},  {40, 34, 9, 1},   // deep queue: 5 ms less
        {40, 10, 2, 30}, {40, 10, 6, 30}, {40, 40, 4, 0},   // settled queue
        {40, 10, 1, 34}, {40, 10, 0, 34}, {40, 40, 0, 0},   // shallow queue: 4 ms more
        {40, 39, 0, 5},  {40, ~0ull - 2, 0, 0},             // first frame: no previous one
    };
    // The sleep is delay minus elapsed, 5 ms shorter with 7 or 9 frames filled and 4 ms longer
    // with 0 or 1 filled (40 - 10 + 4 = 34). An elapsed time at or past the delay gives 0, even
    // with the shallow-queue addition, and a near-maximum elapsed also gives 0 instead of
    // wrapping.
    for (const auto& c : cases)
        EXPECT_EQ(PacingSleepMs(c.delay, c.elapsed, c.filled), c.sleep)
            << c.delay << " " << c.elapsed << " " << c.filled;
}

}  // namespace
}  // namespace lp
