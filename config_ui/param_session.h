// The parameter dialog's command connection, run on a worker of its own (a TaskQueue) so that
// connecting, loading and every set wait only there: the dialog queues work and is told the outcome
// through callbacks, which run on the worker (a Qt dialog forwards them to its own thread). Work
// runs one item at a time in the order queued, so the camera sees the commands in the order the
// operator made them. Close (and the destructor) returns at once: the connection is shut from the
// closing thread, which ends any connect, send or receive under way, and the rest of the queue is
// dropped.
#pragma once

#include "command/command_socket.h"
#include "config_ui/param_sets.h"
#include "config_ui/param_values.h"
#include "platform/task_queue.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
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
        bool loaded = false;          // the load ran to its end on the connection
        ParamValues values;           // values.answered: the gets that answered
        std::vector<std::string> asked;
        std::optional<DetectAreas> areas;  // usable GetMotionAreas reply
    };
    using LoadDone = std::function<void(LoadResult)>;
    enum class SendOutcome { kSent, kFailed, kNotConnected };
    using SendDone = std::function<void(SendOutcome)>;

    ParamSession();
    ParamSession(const Options& opt);
    ~ParamSession();  // Close()
    ParamSession(const ParamSession&) = delete;
    ParamSession& operator=(const ParamSession&) = delete;

    // Connects and loads on the worker; `done` runs there when finished. The keep-alive period
    // starts when the load has ended.
    void Open(const std::string& ip, uint16_t port, LoadDone done);
    // Queues one set (dropped when the connection failed). `done` runs on the worker once the set
    // was sent or not; never when the session closed before its turn.
    void Send(SetFrame f, SendDone done = {});
    // Queues a get; `done` runs on the worker with the reply (nullopt on failure).
    void Query(std::string command, uint16_t index, std::function<void(std::optional<std::vector<uint8_t>>)> done);
    // Runs `fn` on the worker after everything queued before it.
    void Post(std::function<void()> fn);
    // Blocks until everything queued so far has run (tests).
    void Drain();
    // Shuts the connection (a connect, send or receive under way fails at once), drops what is
    // queued, waits for the item running to notice and closes. Any thread but the worker.
    void Close();

    bool connected() const;
    uint64_t keep_alives_sent() const;
    // Waits until at least n keep-alives went out, or the limit passed (tests).
    bool WaitForKeepAlives(uint64_t n, int limit_ms);

private:
    void SendKeepAlive();

    Options opt_;
    SocketInterrupt interrupt_;
    Socket sock_;  // touched only on the worker (and by Close once the worker has ended)
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool connected_ = false;
    uint64_t keep_alives_ = 0;
    TaskQueue queue_;  // last: its worker ends before what it uses goes
};

}  // namespace lp
