#include "record/change_log.h"

#include <mutex>
#include <shared_mutex>

namespace lp {

namespace {
std::shared_mutex g_mu;
ChangeSink* g_sink = nullptr;
}  // namespace

void RecordChange(const CameraChange& change) {
    std::shared_lock lock(g_mu);
    if (g_sink) g_sink->Record(change);
}

ScopedChangeSink::ScopedChangeSink(ChangeSink& sink) {
    std::unique_lock lock(g_mu);
    previous_ = g_sink;
    g_sink = &sink;
}

ScopedChangeSink::~ScopedChangeSink() {
    std::unique_lock lock(g_mu);
    g_sink = previous_;
}

}  // namespace lp
