/*
 * Finds key frames in Annex B access units and measures how far drawn pictures lag the camera.
 * LagClock turns the wrapping 32-bit camera stamps into one 64-bit time line. It keeps the clock
 * offset as the smallest arrival-minus-stamp seen. Taken must see every video packet in order, and
 * LagAt then reports the last one's lag at draw time. LagHistogram files lags into 10 ms buckets
 * with relaxed atomics, and Percentile works on a snapshot taken by Counts.
 */
#include "media/stream/stream_lag.h"

#include <algorithm>

namespace lp {

namespace {

// A stamp further than this from the previous one is a new time line (a camera restarted its clock).
constexpr int64_t kStampJumpMs = 5000;

bool IsKeyNal(uint8_t header, bool hevc) {
    if (hevc) {
        const int type = (header >> 1) & 0x3F;
        return type >= 16 && type <= 21;  // BLA, IDR, CRA
    }
    return (header & 0x1F) == 5;  // IDR slice
}

}  // namespace

bool IsKeyFrame(std::span<const uint8_t> unit, bool hevc) {
    bool startCode = false;
    // The bound keeps unit[i + 3], the NAL header after 00 00 01, in range. A four-byte start code
    // 00 00 00 01 is found at its second byte. After a match, i += 2 plus the loop's ++i lands on
    // the header byte.
    for (size_t i = 0; i + 3 < unit.size(); ++i) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            startCode = true;
            if (IsKeyNal(unit[i + 3], hevc)) return true;
            i += 2;
        }
    }
    // Only a unit with no start code at all is judged by its first byte; an empty unit is never a
    // key frame.
    return !startCode && !unit.empty() && IsKeyNal(unit[0], hevc);
}

int64_t LagClock::Taken(uint32_t stamp, uint64_t nowMs, bool queued) {
    // Casting the unsigned difference to int32_t gives the signed step across a wrap: stamp 5
    // after lastStamp 0xFFFFFFFE gives a step of 7.
    const int64_t step = static_cast<int32_t>(stamp - lastStamp_);
    // On the first packet, or a step beyond ±5000 ms, the time line restarts at the raw stamp and
    // the offset is taken from this arrival, so this packet's lag is 0.
    if (!have_ || step < -kStampJumpMs || step > kStampJumpMs) {
        have_ = true;
        stamp_ = stamp;
        offset_ = static_cast<int64_t>(nowMs) - stamp_;
    } else {
        stamp_ += step;
    }
    lastStamp_ = stamp;
    const int64_t sample = static_cast<int64_t>(nowMs) - stamp_;
    // A smaller sample lowers the offset at once, and a larger one raises it by only 1 ms per
    // unqueued packet, since waiting in a queue is lag, not drift. Example: offset 100, sample
    // 130, nothing queued: offset 101, returns 29.
    if (sample < offset_) offset_ = sample;
    else if (!queued && sample > offset_) ++offset_;
    return sample - offset_;
}

int64_t LagClock::LagAt(uint64_t nowMs) const {
    if (!have_) return 0;
    // Uses the stamp and offset of the last Taken. Example: nowMs 1250, stamp_ 1000, offset_ 200
    // gives 50; a negative result is clamped to 0.
    return std::max<int64_t>(0, static_cast<int64_t>(nowMs) - stamp_ - offset_);
}

void LagHistogram::Add(int64_t lagMs) {
    // Integer division picks the bucket: 57 ms goes to bucket 5, negative lags go to bucket 0, and
    // 2000 ms or more go to bucket 200.
    const int64_t b = std::clamp<int64_t>(lagMs / kBucketMs, 0, kBuckets - 1);
    counts_[static_cast<size_t>(b)].fetch_add(1, std::memory_order_relaxed);
}

std::vector<uint64_t> LagHistogram::Counts() const {
    std::vector<uint64_t> out(kBuckets);
    // Each counter is read separately, so a snapshot taken during Add may mix counts from before
    // and after it.
    for (size_t i = 0; i < out.size(); ++i) out[i] = counts_[i].load(std::memory_order_relaxed);
    return out;
}

void LagHistogram::Reset() {
    for (auto& c : counts_) c.store(0, std::memory_order_relaxed);
}

int64_t LagHistogram::Percentile(const std::vector<uint64_t>& counts, double share) {
    uint64_t total = 0;
    for (uint64_t c : counts) total += c;
    if (total == 0) return 0;
    const double want = share * static_cast<double>(total);
    uint64_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        seen += counts[i];
        // Returns the upper edge of the first bucket where the running count reaches share ×
        // total. Example: counts {3, 1}, share 0.5: want 2, bucket 0 already has 3, so 10 ms.
        if (static_cast<double>(seen) >= want) return static_cast<int64_t>(i + 1) * kBucketMs;
    }
    // Reached only when want is never met, as with a share above 1; gives the end of the last
    // bucket.
    return static_cast<int64_t>(counts.size()) * kBucketMs;
}

}  // namespace lp
