// A stream client that only records what the wall asks of it (no camera behind it), for the
// wall's bookkeeping tests.
#pragma once

#include "app/video_wall.h"

#include <map>
#include <string>
#include <vector>

namespace lp {

// Records what the wall asks of each client.
struct Journal {
    std::vector<std::string> lines;
    std::map<std::string, bool> refuse;  // address -> Open fails
};

class ScriptedClient : public PaneClient {
public:
    ScriptedClient(Journal& j, std::string ip, int pane) : j_(j), ip_(std::move(ip)), pane_(pane) {}
    bool Open() override {
        j_.lines.push_back("open " + ip_ + " @" + std::to_string(pane_));
        return !j_.refuse[ip_];
    }
    void Start() override {}
    void Close() override { j_.lines.push_back("close " + ip_); }
    void SetStopped() override {}
    bool SwitchStream(int index) override {
        j_.lines.push_back("stream " + ip_ + " " + std::to_string(index));
        return true;
    }
    void SetListen(bool on) override {
        if (on != listen_) j_.lines.push_back(std::string(on ? "listen " : "mute ") + ip_);
        listen_ = on;
    }
    std::string Address() const override { return ip_; }

private:
    Journal& j_;
    std::string ip_;
    int pane_;
    bool listen_ = false;
};

inline PaneClientFactory ScriptedFactory(Journal& j) {
    return [&j](const std::string& ip, int pane) { return std::make_unique<ScriptedClient>(j, ip, pane); };
}

}  // namespace lp
