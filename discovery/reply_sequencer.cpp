/*
 * Runs posted steps lane by lane in posting order, each once its reply's MAC is resolved by a
 * worker pool calling a blocking resolver or by an asynchronous resolver's callback. Resolution
 * may finish out of order; RunReady, driven by one thread per lane at a time, runs steps only
 * while the lane's front item is resolved. pending_ counts steps not yet run, for Drain. Stop
 * nulls the Link shared with async callbacks, so later callbacks do nothing.
 */
#include "discovery/reply_sequencer.h"

namespace lp {

ReplySequencer::ReplySequencer(Resolver resolver, int workers)
    : resolver_(std::move(resolver)), worker_count_(workers < 1 ? 1 : workers) {}

ReplySequencer::ReplySequencer(AsyncResolver resolver) : async_(std::move(resolver)), worker_count_(0) {}

ReplySequencer::~ReplySequencer() { Stop(); }

void ReplySequencer::Post(const void* lane, MacQuery query, Step step) {
    std::unique_lock lock(mu_);
    if (stopping_) return;
    auto item = std::make_shared<Item>();
    query.lane = lane;
    item->query = std::move(query);
    item->step = std::move(step);
    // Without an ip, or with no resolver, the item is resolved at once with an empty MAC and may
    // run on this thread if nothing earlier on the lane waits.
    item->resolved = item->query.ip.empty() || (!resolver_ && !async_);
    lanes_[lane].items.push_back(item);
    ++pending_;
    if (item->resolved) {
        RunReady(lock, lane);
        return;
    }
    if (async_) {
        // Unlocked first because async_ may call done before returning, and Resolved takes mu_.
        lock.unlock();
        async_(item->query, [link = link_, lane, item](std::string mac) {
            std::lock_guard alive(link->mu);
            if (link->sequencer) link->sequencer->Resolved(lane, item, std::move(mac));
        });
        return;
    }
    // Started on first use: a registry driven without a network never pays for the threads.
    if (workers_.empty())
        for (int i = 0; i < worker_count_; ++i) workers_.emplace_back([this] { Work(); });
    jobs_.push_back({lane, std::move(item)});
    work_cv_.notify_one();
}

void ReplySequencer::Drain() {
    std::unique_lock lock(mu_);
    idle_cv_.wait(lock, [&] { return pending_ == 0; });
}

void ReplySequencer::Stop() {
    {
        std::lock_guard alive(link_->mu);  // waits for a resolver's callback under way
        link_->sequencer = nullptr;
    }
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        workers.swap(workers_);
    }
    work_cv_.notify_all();
    // Joined outside mu_, since workers need mu_ to see stopping_ and leave.
    for (auto& w : workers) w.join();
    std::lock_guard lock(mu_);
    jobs_.clear();
    // A lane still running belongs to a thread inside Post; it finds its lane gone and ends.
    lanes_.clear();
    // Zeroing pending_ releases Drain even though the dropped steps never ran.
    pending_ = 0;
    idle_cv_.notify_all();
}

bool ReplySequencer::stopped() const {
    std::lock_guard lock(mu_);
    return stopping_;
}

void ReplySequencer::Work() {
    std::unique_lock lock(mu_);
    for (;;) {
        work_cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        // The resolver runs without mu_, so the workers resolve many addresses at once.
        std::string mac = resolver_(job.item->query.ip);
        lock.lock();
        if (stopping_) return;
        job.item->mac = std::move(mac);
        job.item->resolved = true;
        RunReady(lock, job.lane);
    }
}

void ReplySequencer::Resolved(const void* lane, const std::shared_ptr<Item>& item, std::string mac) {
    std::unique_lock lock(mu_);
    if (stopping_) return;
    item->mac = std::move(mac);
    item->resolved = true;
    RunReady(lock, lane);
}

void ReplySequencer::RunReady(std::unique_lock<std::mutex>& lock, const void* lane_key) {
    auto it = lanes_.find(lane_key);
    // When another thread is already running this lane it will reach this item, since it rereads
    // the front after every step.
    if (it == lanes_.end() || it->second.running) return;
    it->second.running = true;
    for (;;) {
        it = lanes_.find(lane_key);  // Stop may have emptied the map while a step ran
        if (it == lanes_.end()) return;
        Lane& lane = it->second;
        // With items [A unresolved, B resolved], B waits here; when A resolves, A then B run.
        if (lane.items.empty() || !lane.items.front()->resolved) {
            lane.running = false;
            if (lane.items.empty()) lanes_.erase(it);
            return;
        }
        std::shared_ptr<Item> item = std::move(lane.items.front());
        lane.items.pop_front();
        lock.unlock();
        item->step(item->mac);
        lock.lock();
        // The pending_ > 0 check covers Stop having zeroed the count while the step ran.
        if (pending_ > 0 && --pending_ == 0) idle_cv_.notify_all();
    }
}

}  // namespace lp
