// The parameter dialog's command connection, run on a worker of its own so that connecting, loading
// and every set wait only there: the dialog queues work and is told the outcome through callbacks,
// which run on the worker (a Qt dialog forwards them to its own thread). Work runs one item at a
// time in the order queued, so the camera sees the commands in the order the operator made them.
#pragma once

#include "command/command_socket.h"
#include "config_ui/param_sets.h"
#include "config_ui/param_values.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lp {

// One get over an open command connection as the dialog reads it: the reply payload, or nullopt on
// any failure (including a reply shorter than the command's layout or its one-receive minimum).
std::optional<std::vector<uint8_t>> QueryGet(const Socket& s, std::string_view command, uint16_t index = 0);

class ParamSession {
public:
    struct Options {
        ConnectOptions connect;
        int keep_alive_ms = 5000;  // 0: no keep-alive
    };
    struct LoadResult {
        bool connected = false;
        bool loaded = false;          // GetVersion answered
        ParamValues values;
        std::vector<std::string> asked;
        std::optional<DetectAreas> areas;  // usable GetMotionAreas reply
    };
    using LoadDone = std::function<void(LoadResult)>;

    ParamSession();
    ParamSession(const Options& opt);
    ~ParamSession();  // stops the worker and closes the connection
    ParamSession(const ParamSession&) = delete;
    ParamSession& operator=(const ParamSession&) = delete;

    // Connects and loads on the worker; `done` runs there when finished.
    void Open(const std::string& ip, uint16_t port, LoadDone done);
    // Queues one set (dropped when the connection failed).
    void Send(SetFrame f);
    // Queues a get; `done` runs on the worker with the reply (nullopt on failure).
    void Query(std::string command, uint16_t index, std::function<void(std::optional<std::vector<uint8_t>>)> done);
    // Runs `fn` on the worker after everything queued before it.
    void Post(std::function<void()> fn);
    // Blocks until everything queued so far has run (tests, closing).
    void Drain();

    bool connected() const;
    uint64_t keep_alives_sent() const;
    // Waits until at least n keep-alives went out, or the limit passed (tests).
    bool WaitForKeepAlives(uint64_t n, int limit_ms);

private:
    void Loop(std::stop_token st);
    void Push(std::function<void()> fn);

    Options opt_;
    Socket sock_;  // touched only on the worker
    mutable std::mutex mu_;
    std::condition_variable_any cv_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool connected_ = false;
    uint64_t keep_alives_ = 0;
    std::jthread worker_;
};

}  // namespace lp
