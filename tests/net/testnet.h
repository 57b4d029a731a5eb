// Support for end-to-end tests on the namespace test network: a NetLab (the netlab script's
// namespaces, torn down by the destructor), a Camsim process serving a fleet in it, and bounded runs
// of commands inside the PC namespace.
#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lp::testnet {

using namespace std::chrono_literals;

// Build and source trees: the LP_BINARY_DIR / LP_SOURCE_DIR environment variables, else the values
// compiled in.
std::string BinaryDir();
std::string SourceDir();

struct RunResult {
    int status = -1;         // exit status; 128 + signal when killed by one; -1 when it could not start
    bool timed_out = false;  // killed because the time limit passed
    std::string out, err;
};

// Runs argv (no shell) with a time limit; on time-out the whole process group is killed.
RunResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Runs fn on a thread that entered the named namespace, and waits for it. Sockets fn creates stay in
// that namespace for their whole life, wherever they are used afterwards. False when it cannot enter.
bool RunInNamespace(const std::string& netns, const std::function<void()>& fn);

class NetLab {
public:
    // True when namespaces can be made here (root, `ip netns` works, jq present); why says what is missing.
    static bool Available(std::string* why = nullptr);

    // Writes the fleet (with "netns_prefix" set to a fresh unique prefix) into a temporary directory and
    // runs `netlab up`. Check ok() before use.
    explicit NetLab(nlohmann::json fleet);
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& prefix() const { return prefix_; }
    const std::string& dir() const { return dir_; }  // temporary directory, removed by the destructor
    std::string fleet_path() const { return dir_ + "/fleet.json"; }
    std::string pc_netns() const { return prefix_ + "-pc"; }
    std::string camera_netns(const std::string& id) const { return prefix_ + "-" + id; }

    RunResult RunInPc(const std::vector<std::string>& argv, std::chrono::milliseconds timeout = 10s) const;
    RunResult RunInCamera(const std::string& id, const std::vector<std::string>& argv,
                          std::chrono::milliseconds timeout = 10s) const;

private:
    std::string prefix_, dir_, error_;
    bool ok_ = false;
};

// build/.../sim/camsim serving the lab's fleet from the root namespace; SIGTERM and wait on destruction.
class Camsim {
public:
    explicit Camsim(const NetLab& lab, std::chrono::milliseconds ready_timeout = 15s);
    ~Camsim();
    Camsim(const Camsim&) = delete;
    Camsim& operator=(const Camsim&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const std::string& log_path() const { return log_; }

    // Every JSON line of the fleet log so far.
    std::vector<nlohmann::json> LogLines() const;
    // Waits (bounded) until a log line satisfies pred; the matching line, or null on time-out.
    nlohmann::json WaitForLog(const std::function<bool(const nlohmann::json&)>& pred,
                              std::chrono::milliseconds timeout = 5s) const;
    // SIGTERM, then waits; the exit status (128 + signal if it had to be killed).
    int Stop();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string log_, error_;
};

}  // namespace lp::testnet
