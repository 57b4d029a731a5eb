/*
 * Spreads the indices 0 to count-1 over a pool of jthreads that all take the next index from one
 * shared atomic counter. The calling thread works as one of them, and every thread is joined
 * before the function returns.
 */
#include "command/fleet_runner.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace lp {

void RunForEach(size_t count, size_t limit, const std::function<void(size_t)>& job, std::stop_token stop) {
    if (count == 0) return;
    // For example, limit 32 with 5 rows gives 5 threads (4 spawned plus the caller), and limit 0
    // still gives 1.
    const size_t threads = std::clamp<size_t>(limit, 1, count);
    std::atomic<size_t> next{0};
    auto loop = [&] {
        for (;;) {
            if (stop.stop_requested()) return;
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            job(i);
        }
    };
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(loop);
    loop();
}  // the jthreads join here

}  // namespace lp
