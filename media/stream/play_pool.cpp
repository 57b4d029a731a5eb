#include "media/stream/play_pool.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace lp {

namespace {

// The CPUs this process may run on, in order.
std::vector<int> AllowedCpus() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

}  // namespace

PlayPool::PlayPool(unsigned workers) {
    const std::vector<int> cpus = AllowedCpus();
    const bool one_per_core = workers == 0;
    if (one_per_core) workers = std::max<unsigned>(1, static_cast<unsigned>(cpus.size()));
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        threads_.emplace_back([this] { WorkerLoop(); });
        // One worker per core, each kept on its own: workers that wake each other would otherwise be
        // placed on the waker's core and could share one core while the other idles. Where pinning
        // is refused, the workers run unpinned.
        if (one_per_core && cpus.size() > 1) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpus[i], &set);
            pthread_setaffinity_np(threads_.back().native_handle(), sizeof set, &set);
        }
    }
}

PlayPool::~PlayPool() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

PlayPool& PlayPool::Shared() {
    static PlayPool pool;
    return pool;
}

void PlayPool::Schedule(JobId id, Job& job, Clock::time_point at) {
    job.due = at;
    // A worker waits for the earliest step or, with nothing queued, for anything: it must hear of a
    // step that is earlier than the one it waits for, and of any step at all when it waits idle.
    const bool first = due_.empty() || std::make_pair(at, id) < *due_.begin();
    due_.emplace(at, id);
    if (first || idle_ > 0) changed_.notify_one();
}

PlayPool::JobId PlayPool::Add(Step step, Clock::time_point first) {
    std::lock_guard lock(mu_);
    const JobId id = next_++;
    Job& job = jobs_[id];
    job.step = std::move(step);
    Schedule(id, job, first);
    return id;
}

void PlayPool::Wake(JobId id) {
    std::lock_guard lock(mu_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end() || it->second.removed) return;
    Job& job = it->second;
    if (job.running) {
        job.woken = true;
    } else if (job.waiting) {
        due_.erase({job.due, id});
        job.waiting = false;
        Schedule(id, job, Clock::now());
    }
}

void PlayPool::Remove(JobId id) {
    std::unique_lock lock(mu_);
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    Job& job = it->second;
    job.removed = true;
    if (job.running) {
        // From inside its own step: the worker forgets the job when the step returns.
        if (job.runner == std::this_thread::get_id()) return;
        ended_.wait(lock, [&] { return !jobs_.contains(id); });
        return;
    }
    due_.erase({job.due, id});
    jobs_.erase(it);
}

void PlayPool::WorkerLoop() {
    std::unique_lock lock(mu_);
    while (!stop_) {
        if (due_.empty()) {
            ++idle_;
            changed_.wait(lock);
            --idle_;
            continue;
        }
        const auto [at, id] = *due_.begin();
        if (at > Clock::now()) {
            changed_.wait_until(lock, at);
            continue;
        }
        due_.erase(due_.begin());
        // What is left needs a worker that waits for it: one waiting idle would not hear of it.
        if (!due_.empty() && idle_ > 0) changed_.notify_one();
        Job& job = jobs_.at(id);  // map nodes stay where they are while others come and go
        job.running = true;
        job.waiting = false;
        job.woken = false;
        job.runner = std::this_thread::get_id();
        lock.unlock();
        Next next;
        try {
            next = job.step();
        } catch (...) {
            next = Next::Done();  // a failing step ends its job only
        }
        lock.lock();
        job.running = false;
        if (job.removed || next.kind == Next::Kind::kDone) {
            jobs_.erase(id);
            ended_.notify_all();
            continue;
        }
        if (next.kind == Next::Kind::kWhenWoken && !job.woken) {
            job.waiting = true;
            Schedule(id, job, next.at);
        } else {
            Schedule(id, job, next.kind == Next::Kind::kAt ? next.at : Clock::now());
        }
    }
}

uint64_t PlayPool::CpuNs() const {
    uint64_t total = 0;
    for (const std::thread& t : threads_) {
        clockid_t id;
        timespec ts{};
        if (pthread_getcpuclockid(const_cast<std::thread&>(t).native_handle(), &id) == 0 &&
            clock_gettime(id, &ts) == 0)
            total += static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
    }
    return total;
}

}  // namespace lp
