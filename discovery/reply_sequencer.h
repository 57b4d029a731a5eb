// Resolves the MAC addresses of search replies beside the receivers, so a receiver goes straight back
// to its socket while the neighbour table answers. Each interface is a lane: the steps posted on one
// lane run one at a time and in the order they were posted, each once its address is resolved; many
// addresses of one lane are resolved at once by a small pool of workers.
#pragma once

#include "discovery/macwatch/reply_frame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lp {

// The reply whose sender's MAC is wanted: its source address and, for matching it to the Ethernet
// frame that carried it, the interface and the payload's key.
struct MacQuery {
    std::string ip;
    int ifindex = 0;
    PayloadKey key;
    const void* lane = nullptr;  // the socket that received it; set by Post
};

class ReplySequencer {
public:
    // Returns the formatted MAC of ip, or empty when it cannot be resolved. Blocking.
    using Resolver = std::function<std::string(const std::string& ip)>;
    // Starts finding the MAC of a reply and calls done (on any thread, once, possibly before it
    // returns) with the formatted MAC or empty.
    using AsyncResolver = std::function<void(const MacQuery&, std::function<void(std::string mac)> done)>;
    // Runs on a worker (or on the posting thread when nothing waits before it) with the resolved MAC.
    using Step = std::function<void(const std::string& mac)>;

    // A blocking resolver runs on a pool of workers, many addresses at once.
    explicit ReplySequencer(Resolver resolver, int workers = 32);
    // An asynchronous resolver needs no workers of the sequencer's own.
    explicit ReplySequencer(AsyncResolver resolver);
    ~ReplySequencer();  // Stop()
    ReplySequencer(const ReplySequencer&) = delete;
    ReplySequencer& operator=(const ReplySequencer&) = delete;

    // Queues step on lane. With an ip, the step waits for that address's MAC; without, only for the
    // steps posted before it on the same lane. Ignored after Stop.
    void Post(const void* lane, MacQuery query, Step step);
    void Post(const void* lane, const std::string& ip, Step step) { Post(lane, MacQuery{ip, 0, {}, nullptr}, std::move(step)); }
    // Waits until every step posted so far has run.
    void Drain();
    // Ends the workers; steps that have not run are dropped. Waits for a step that is running.
    void Stop();
    bool stopped() const;

private:
    struct Item {
        MacQuery query;
        Step step;
        bool resolved = false;
        std::string mac;
    };
    struct Lane {
        std::deque<std::shared_ptr<Item>> items;
        bool running = false;  // a thread is running this lane's steps
    };
    struct Job {
        const void* lane;
        std::shared_ptr<Item> item;
    };
    // What an asynchronous resolver's callbacks reach; cut off by Stop.
    struct Link {
        explicit Link(ReplySequencer* s) : sequencer(s) {}
        std::mutex mu;
        ReplySequencer* sequencer;
    };
    void Work();
    void Resolved(const void* lane, const std::shared_ptr<Item>& item, std::string mac);
    // Runs the lane's ready steps in order, unless another thread already does. Called with lock held;
    // releases it while a step runs.
    void RunReady(std::unique_lock<std::mutex>& lock, const void* lane);

    Resolver resolver_;
    AsyncResolver async_;
    std::shared_ptr<Link> link_ = std::make_shared<Link>(this);
    mutable std::mutex mu_;
    std::condition_variable work_cv_;
    std::condition_variable idle_cv_;
    std::map<const void*, Lane> lanes_;
    std::deque<Job> jobs_;
    size_t pending_ = 0;  // posted steps that have not run (or been dropped)
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    int worker_count_;
};

}  // namespace lp
