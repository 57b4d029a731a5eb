// Pacing of a stream client's pictures: the interval between two video frames comes from the
// camera's time stamps, shortened while many frames wait in the ring, and the play worker sleeps
// off whatever of it decoding and drawing did not already use. Pure functions, so the rules can be
// checked without a clock.
#pragma once

#include <cstdint>

namespace lp {

inline constexpr int kDefaultFrameIntervalMs = 40;
inline constexpr int kMaxFrameIntervalMs = 400;

// Interval before the frame stamped `timestamp` (ms): the distance to `lastTimestamp` (which is
// updated), 40 ms when that is not in (0, 400], and shortened when more than 5 frames are queued.
int ComputeFrameDelay(uint32_t timestamp, uint32_t& lastTimestamp, int filledSlots);

// How long the play worker sleeps after a frame: `delay` from ComputeFrameDelay, `elapsedMs` since
// the previous frame was finished, `filledSlots` frames queued. A deep queue sleeps 5 ms less, a
// shallow one 4 ms more, so the queue settles.
uint32_t PacingSleepMs(int delay, uint64_t elapsedMs, int filledSlots);

}  // namespace lp
