#include "record/change_log.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace lp {

namespace {
std::shared_mutex g_mu;
std::vector<ChangeSink*> g_sinks;  // the last one installed records
}  // namespace

void RecordChange(const CameraChange& change) {
    std::shared_lock lock(g_mu);
    if (!g_sinks.empty()) g_sinks.back()->Record(change);
}

ScopedChangeSink::ScopedChangeSink(ChangeSink& sink) : sink_(&sink) {
    std::unique_lock lock(g_mu);
    g_sinks.push_back(sink_);
}

ScopedChangeSink::~ScopedChangeSink() {
    std::unique_lock lock(g_mu);
    // Sinks may go in any order (two cores in one process): only this one leaves.
    g_sinks.erase(std::find(g_sinks.rbegin(), g_sinks.rend(), sink_).base() - 1);
}

}  // namespace lp
