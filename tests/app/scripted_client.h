// A stream client that only records what the wall asks of it (no camera behind it), for the
// wall's bookkeeping tests. Open and SwitchStream can be held back to stand for a camera that does
// not answer, until released or the client is aborted.
#pragma once

#include "app/video_wall.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lp {

// Records what the wall asks of each client (from the wall's worker and the UI thread).
struct Journal {
    std::vector<std::string> lines;
    std::map<std::string, bool> refuse;  // address -> Open fails
    // Said by a refused client, as a real one reports its failure (the test routes it to the port).
    std::function<void(const std::string& ip)> on_refused;

    void Add(std::string line) {
        std::lock_guard g(mu);
        lines.push_back(std::move(line));
    }
    std::vector<std::string> Lines() {
        std::lock_guard g(mu);
        return lines;
    }
    // Open of ip waits until Release (a silent camera; bounded so a broken test cannot hang).
    void Hold(const std::string& ip) {
        std::lock_guard g(mu);
        held.insert(ip);
    }
    void Release() {
        {
            std::lock_guard g(mu);
            held.clear();
        }
        cv.notify_all();
    }
    // True while an Open is waiting in Hold.
    bool Holding() {
        std::lock_guard g(mu);
        return holding > 0;
    }
    // Waits (bounded) until an Open is waiting in Hold.
    bool WaitHolding() {
        std::unique_lock g(mu);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return holding > 0; });
    }
    // Until released or the client is aborted.
    void WaitIfHeld(const std::string& ip, const bool& aborted) {
        std::unique_lock g(mu);
        ++holding;
        cv.notify_all();
        cv.wait_for(g, std::chrono::seconds(20), [&] { return !held.count(ip) || aborted; });
        --holding;
    }

    std::mutex mu;
    std::condition_variable cv;
    std::set<std::string> held;
    int holding = 0;
};

class ScriptedClient : public PaneClient {
public:
    ScriptedClient(Journal& j, std::string ip, int pane) : j_(j), ip_(std::move(ip)), pane_(pane) {}
    bool Open() override {
        j_.Add("open " + ip_ + " @" + std::to_string(pane_));
        j_.WaitIfHeld(ip_, aborted_);
        std::lock_guard g(j_.mu);
        refused_ = j_.refuse[ip_] || aborted_;
        return !refused_;
    }
    // A refused client tells why once its turn comes (an aborted one says nothing).
    void ShowHeldMessages() override {
        if (refused_ && !Aborted() && j_.on_refused) j_.on_refused(ip_);
    }
    void Abort() override {
        std::lock_guard g(j_.mu);
        aborted_ = true;
        j_.cv.notify_all();
    }
    void Start() override {}
    void Close() override { j_.Add("close " + ip_); }
    void SetStopped() override {}
    // Held like an Open under the key "IP stream" (a camera that stopped answering).
    bool SwitchStream(int index) override {
        j_.Add("stream " + ip_ + " " + std::to_string(index));
        j_.WaitIfHeld(ip_ + " stream", aborted_);
        return !Aborted();
    }
    void SetListen(bool on) override {
        if (on != listen_) j_.Add(std::string(on ? "listen " : "mute ") + ip_);
        listen_ = on;
    }
    std::string Address() const override { return ip_; }

private:
    Journal& j_;
    std::string ip_;
    bool Aborted() {
        std::lock_guard g(j_.mu);
        return aborted_;
    }

    int pane_;
    bool listen_ = false;
    bool refused_ = false;
    bool aborted_ = false;  // under j_.mu
};

inline PaneClientFactory ScriptedFactory(Journal& j) {
    return [&j](const std::string& ip, int pane) { return std::make_unique<ScriptedClient>(j, ip, pane); };
}

}  // namespace lp
