// Clocks: a monotonic millisecond tick (the zoom guard, pacing) and calendar seconds (reply timestamps).
#pragma once

#include <cstdint>

namespace lp {

// Milliseconds of a monotonic clock; only differences mean something.
uint64_t TickMs();
// Seconds since the epoch.
int64_t CalendarSeconds();
// Sleeps the calling thread.
void SleepMs(int ms);

}  // namespace lp
