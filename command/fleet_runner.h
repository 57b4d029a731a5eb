// Runs one job per camera with a bounded number in flight, for the operations that walk every row
// of the device list (SD check, format, alarm voice, version check, apply to all, MAC assignment).
// Each job owns its own connection; the caller keeps per-row outcomes in a vector indexed by row,
// so the result does not depend on which job finished first.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>

namespace lp {

inline constexpr size_t kFleetConcurrency = 32;

// Calls job(i) for every i in [0, count), at most `limit` at a time (at least 1), on worker threads,
// and returns once every started job has returned. Jobs not yet started when stop is requested are
// skipped. A job must not throw.
void RunForEach(size_t count, size_t limit, const std::function<void(size_t)>& job,
                std::stop_token stop = {});

}  // namespace lp
