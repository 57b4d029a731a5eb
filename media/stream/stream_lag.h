// How far a pane's picture is behind its camera, and what the play job does about it.
//
// The camera stamps every packet with its capture time in ms on its own clock. The play job keeps
// the smallest (taken - stamp) it has seen as the offset between the two clocks (a packet taken at
// once after it arrived, with nothing queued before it); a picture's lag is then
// (drawn - stamp - offset). While nothing waits in the ring the offset may creep up by 1 ms a frame,
// so a camera clock slower than ours is followed. A jump of the stamps starts over.
//
// A pane that falls behind catches up: while pictures wait, a late picture (kLateMs) is played
// without its pacing wait, and a very late one (kSkipLagMs) starts a skip: packets are dropped
// undecoded until the next key frame, which is decoded and drawn. The queue never grows to make up.
// Every skip throws away up to a key-frame interval of pictures, so the threshold trades lag for
// pictures shown when the machine cannot decode everything: at 400 ms a wall of 64 D1 H.265 panes
// on two cores left 15 % of the CPU idle between skips (12.7 pictures a pane a second), at 800 ms
// it keeps both cores busy (14.1) with the lag's p99 at 810 ms.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace lp {

inline constexpr int64_t kLateMs = 100;
inline constexpr int64_t kSkipLagMs = 800;

// An access unit a decoder can start from: an H.264 IDR slice, an H.265 IRAP picture (Annex B
// start codes; a unit without any is looked at from its first byte).
bool IsKeyFrame(std::span<const uint8_t> unit, bool hevc);

class LagClock {
public:
    // A video packet stamped `stamp` is taken at `nowMs`; `queued`: more packets wait behind it.
    // Returns its lag so far (ms, never negative).
    int64_t Taken(uint32_t stamp, uint64_t nowMs, bool queued);
    // The lag of the packet last taken, drawn at nowMs.
    int64_t LagAt(uint64_t nowMs) const;
    void Reset() { have_ = false; }

private:
    bool have_ = false;
    uint32_t lastStamp_ = 0;
    int64_t stamp_ = 0;   // unwrapped
    int64_t offset_ = 0;  // ours - camera's
};

// Lag of drawn pictures, counted in 10 ms buckets up to 2 s (the last bucket holds the rest).
// One writer (the play job), any readers.
class LagHistogram {
public:
    static constexpr int kBucketMs = 10;
    static constexpr int kBuckets = 201;
    void Add(int64_t lagMs);
    std::vector<uint64_t> Counts() const;
    void Reset();
    // The smallest lag (bucket's upper edge) at or below which `share` of the counts lie; 0 when empty.
    static int64_t Percentile(const std::vector<uint64_t>& counts, double share);

private:
    std::array<std::atomic<uint64_t>, kBuckets> counts_{};
};

}  // namespace lp
