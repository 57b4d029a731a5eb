// The lag rules without a clock: key frames by their NAL units, the lag of pictures against the
// camera's stamps, and the percentiles the wall benchmark reports.
#include "media/stream/stream_lag.h"

#include <gtest/gtest.h>

#include <vector>

namespace lp {
namespace {

TEST(stream_lag, KeyFramesAreKnownByTheirUnits) {
    struct Case {
        const char* what;
        std::vector<uint8_t> unit;
        bool hevc, key;
    } cases[] = {
        {"h264 idr after sps and pps", {0, 0, 0, 1, 0x67, 1, 0, 0, 1, 0x68, 2, 0, 0, 1, 0x65, 0x88}, false, true},
        {"h264 p slice", {0, 0, 0, 1, 0x41, 0x9a}, false, false},
        {"h264 sps alone", {0, 0, 0, 1, 0x67, 1}, false, false},
        {"h264 without start codes", {0x65, 0x88}, false, true},
        {"h265 idr_w_radl after vps", {0, 0, 0, 1, 0x40, 1, 0, 0, 1, 0x26, 1}, true, true},
        {"h265 cra", {0, 0, 1, 0x2a, 1}, true, true},
        {"h265 trail_r", {0, 0, 1, 0x02, 1}, true, false},
        {"h264 idr byte read as h265", {0, 0, 1, 0x65, 1}, true, false},
        {"empty", {}, false, false},
        {"start code at the very end", {0, 0, 1}, false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsKeyFrame(c.unit, c.hevc), c.key) << c.what;
}

TEST(stream_lag, LagCountsFromTheEarliestArrival) {
    LagClock clock;
    // Frames every 40 ms, taken 5 ms after their stamp (our clock is 1000 ms ahead): no lag.
    for (uint32_t ts = 0; ts <= 400; ts += 40) EXPECT_EQ(clock.Taken(ts, 1005 + ts, false), 0) << ts;
    EXPECT_EQ(clock.LagAt(1405 + 30), 30);  // drawn 30 ms after it was taken
    // The player is held for a second: the frames waiting are that late.
    EXPECT_EQ(clock.Taken(440, 2445, true), 1000);
    EXPECT_EQ(clock.Taken(480, 2446, true), 961);
    // An earlier arrival than any before moves the offset: lag is never negative.
    EXPECT_EQ(clock.Taken(520, 1500, false), 0);
    // The camera's stamps jump (its clock restarted): counting starts over.
    EXPECT_EQ(clock.Taken(100000, 5000, false), 0);
    EXPECT_EQ(clock.Taken(100040, 5040, false), 0);
    // A camera clock slower than ours: the offset follows while nothing waits.
    LagClock slow;
    int64_t lag = 0;
    for (int i = 0; i < 500; ++i) lag = slow.Taken(static_cast<uint32_t>(i * 40), static_cast<uint64_t>(i * 41), false);
    EXPECT_LE(lag, 1);
}

TEST(stream_lag, PercentilesOfTheHistogram) {
    LagHistogram h;
    EXPECT_EQ(LagHistogram::Percentile(h.Counts(), 0.99), 0);
    for (int i = 0; i < 98; ++i) h.Add(15);
    h.Add(250);
    h.Add(9000);  // beyond 2 s: the last bucket
    const auto counts = h.Counts();
    EXPECT_EQ(LagHistogram::Percentile(counts, 0.5), 20);
    EXPECT_EQ(LagHistogram::Percentile(counts, 0.99), 260);
    EXPECT_EQ(LagHistogram::Percentile(counts, 1.0), LagHistogram::kBuckets * LagHistogram::kBucketMs);
}

}  // namespace
}  // namespace lp
