/*
 * Runs external commands and helper processes for the namespace test network. Run forks argv into
 * its own process group, collects stdout and stderr through pipes until a deadline, then reaps the
 * child. NetLab creates the netlab script's namespaces under a random prefix and removes them on
 * destruction. RunInNamespace moves a fresh thread into a named namespace. Camsim forks the
 * simulator, waits for its ready file, and reads its JSON log.
 */
#include "tests/net/testnet.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#ifndef LP_BINARY_DIR
// Used when the build defines neither macro. The environment variables read by BinaryDir and
// SourceDir take precedence at run time.
#define LP_BINARY_DIR "."
#endif
#ifndef LP_SOURCE_DIR
#define LP_SOURCE_DIR "."
#endif

namespace lp::testnet {
namespace {

std::string EnvOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v ? v : fallback;
}

std::string Netlab() { return SourceDir() + "/tests/net/netlab"; }

std::string RandomSuffix(size_t n) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string s;
    // Each character is drawn from the 36 symbols by modulo, so a five-character suffix makes
    // clashes between concurrent runs unlikely.
    for (size_t i = 0; i < n; ++i) s.push_back(alphabet[rd() % (sizeof alphabet - 1)]);
    return s;
}

int StatusOf(int wstatus) {
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    // Follows the shell convention: a child killed by SIGKILL (9) reports 137.
    if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
    return -1;
}

// Waits for pid up to timeout; true with *status when it ended.
bool WaitPid(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int ws = 0;
        pid_t r = ::waitpid(pid, &ws, WNOHANG);
        if (r == pid) {
            *status = StatusOf(ws);
            return true;
        }
        // waitpid fails, for instance when pid is not a child of this process. The failure is
        // reported as ended with status -1, so callers stop waiting.
        if (r < 0) {
            *status = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace

std::string BinaryDir() { return EnvOr("LP_BINARY_DIR", LP_BINARY_DIR); }
std::string SourceDir() { return EnvOr("LP_SOURCE_DIR", LP_SOURCE_DIR); }

RunResult Run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    RunResult res;
    int out[2], err[2];
    // With empty argv nothing is forked and status stays -1.
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) return res;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return res;
    }
    std::vector<char*> args;
    // execvp takes char*. The strings live in argv, which outlasts the exec in the child.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    // In the child, the pipes are duplicated onto stdout and stderr. O_CLOEXEC closes the original
    // descriptors at exec. 127 means exec failed, as in a shell.
    if (pid == 0) {
        ::setpgid(0, 0);  // its own group, so a time-out kills everything it started
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return res;
    }
    ::setpgid(pid, pid);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&res.out, &res.err};
    int open_fds = 2;
    // Loops until both pipes reach end of file. A descendant that keeps a pipe open holds the loop
    // until the deadline.
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            res.timed_out = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        int n = ::poll(fds, 2, static_cast<int>(left.count()));
        // EINTR goes back around the loop, which recomputes the time left.
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                sinks[i]->append(buf, static_cast<size_t>(r));
            } else if (r == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = -1;
    // After a time-out the group is already killed, so 5s suffices. Otherwise the pipes closed but
    // the process may still be running, so it gets the full limit plus 5s.
    if (!WaitPid(pid, res.timed_out ? 5s : timeout + 5s, &status)) {
        ::kill(-pid, SIGKILL);
        WaitPid(pid, 5s, &status);
    }
    res.status = status;
    return res;
}

bool RunInNamespace(const std::string& netns, const std::function<void()>& fn) {
    bool entered = false;
    // setns changes only the calling thread's namespace. A separate thread keeps the caller's
    // thread in its own namespace. entered is read only after join.
    std::thread t([&] {
        int fd = ::open(("/var/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        entered = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (entered) fn();
    });
    t.join();
    return entered;
}

bool NetLab::Available(std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (::geteuid() != 0) return fail("network namespaces need root");
    if (Run({"jq", "--version"}, 5s).status != 0) return fail("jq is not installed");
    if (::access(Netlab().c_str(), X_OK) != 0) return fail("tests/net/netlab not found (LP_SOURCE_DIR?)");
    // A throwaway namespace under a random name proves `ip netns add` works. It is deleted at
    // once.
    std::string probe = "lpchk" + RandomSuffix(6);
    if (Run({"ip", "netns", "add", probe}, 5s).status != 0) return fail("`ip netns add` does not work here");
    Run({"ip", "netns", "del", probe}, 5s);
    return true;
}

NetLab::NetLab(nlohmann::json fleet) {
    // prefix_ is set first, so the destructor always runs `netlab down`, even when setup failed
    // partway.
    prefix_ = "lp" + RandomSuffix(5);
    char tmpl[] = "/tmp/lpnetlab-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl;
    fleet["netns_prefix"] = prefix_;
    {
        std::ofstream f(fleet_path());
        f << fleet.dump(2) << "\n";
        if (!f) {
            error_ = "cannot write " + fleet_path();
            return;
        }
    }
    RunResult r = Run({Netlab(), "up", prefix_, fleet_path()}, 300s);
    ok_ = r.status == 0;
    // netlab's stderr is carried into error().
    if (!ok_) error_ = "netlab up failed: " + r.err;
}

NetLab::~NetLab() {
    if (!prefix_.empty()) Run({Netlab(), "down", prefix_}, 120s);
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

RunResult NetLab::RunInPc(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) const {
    std::vector<std::string> full{"ip", "netns", "exec", pc_netns()};
    full.insert(full.end(), argv.begin(), argv.end());
    return Run(full, timeout);
}

RunResult NetLab::RunInCamera(const std::string& id, const std::vector<std::string>& argv,
                              std::chrono::milliseconds timeout) const {
    std::vector<std::string> full{"ip", "netns", "exec", camera_netns(id)};
    full.insert(full.end(), argv.begin(), argv.end());
    return Run(full, timeout);
}

Camsim::Camsim(const NetLab& lab, std::chrono::milliseconds ready_timeout) {
    log_ = lab.dir() + "/camsim.jsonl";
    std::string ready = lab.dir() + "/camsim.ready";
    std::string errfile = lab.dir() + "/camsim.stderr";
    std::string bin = BinaryDir() + "/sim/camsim";
    // Every string is built before fork, so the child only calls open, dup2 and execl.
    std::string fleet = lab.fleet_path();  // no allocation between fork and exec
    // A ready file left by an earlier run must not count as ready.
    std::filesystem::remove(ready);
    pid_ = ::fork();
    if (pid_ == 0) {
        int fd = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::dup2(fd, 2);
        ::execl(bin.c_str(), bin.c_str(), "--fleet", fleet.c_str(), "--log", log_.c_str(),
                "--ready-file", ready.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) {
        error_ = "fork failed";
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + ready_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::access(ready.c_str(), F_OK) == 0) {
            ready_ = true;
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Reset so that Stop does not signal a pid that has already been reaped.
            pid_ = -1;
            std::ifstream e(errfile);
            std::string text((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
            error_ = "camsim exited with " + std::to_string(StatusOf(status)) + ": " + text;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    error_ = "camsim not ready within the time limit";
}

Camsim::~Camsim() { Stop(); }

int Camsim::Stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = -1;
    if (!WaitPid(pid_, 10s, &status)) {
        ::kill(pid_, SIGKILL);
        WaitPid(pid_, 5s, &status);
    }
    pid_ = -1;
    return status;
}

std::vector<nlohmann::json> Camsim::LogLines() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
        // Parsing without exceptions skips a line that cannot be parsed, such as one still being
        // written.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded()) lines.push_back(std::move(j));
    }
    return lines;
}

nlohmann::json Camsim::WaitForLog(const std::function<bool(const nlohmann::json&)>& pred,
                                  std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The do-while checks at least once even with a zero timeout. It rereads the whole log every
    // 10ms.
    do {
        for (const auto& j : LogLines())
            if (pred(j)) return j;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

}  // namespace lp::testnet
