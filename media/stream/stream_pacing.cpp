/*
 * Turns camera stamps and the ring's fill into a frame interval and then a sleep, without reading
 * a clock; PacingSleepMs takes the result of ComputeFrameDelay.
 */
#include "media/stream/stream_pacing.h"

namespace lp {

int ComputeFrameDelay(uint32_t timestamp, uint32_t& lastTimestamp, int filledSlots) {
    int64_t d = static_cast<int32_t>(timestamp - lastTimestamp);
    // lastTimestamp moves on even when d is rejected, so one bad stamp affects only one interval.
    lastTimestamp = timestamp;
    if (d <= 0 || d > kMaxFrameIntervalMs) d = kDefaultFrameIntervalMs;
    // Example: with 6 frames queued, 120 ms becomes 90, 80 ms becomes 60 and 40 ms becomes 30.
    if (filledSlots > 5) {
        if (d > 100) d -= 30;
        else if (d > 60) d -= 20;
        else if (d > 30) d -= 10;
    }
    return static_cast<int>(d);
}

uint32_t PacingSleepMs(int delay, uint64_t elapsedMs, int filledSlots) {
    if (delay <= 0) return 0;
    const uint64_t d = static_cast<uint64_t>(delay);
    if (filledSlots >= 7) return d > elapsedMs + 5 ? static_cast<uint32_t>(d - elapsedMs - 5) : 0;
    if (filledSlots >= 2) return d > elapsedMs ? static_cast<uint32_t>(d - elapsedMs) : 0;
    return d > elapsedMs ? static_cast<uint32_t>(d - elapsedMs + 4) : 0;
}

}  // namespace lp
