/*
 * Wrappers over std::chrono: TickMs reads steady_clock, which wall-clock changes never move,
 * CalendarSeconds reads system_clock, and SleepMs blocks the caller.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace lp {

uint64_t TickMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t CalendarSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace lp
