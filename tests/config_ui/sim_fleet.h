// A few simulated cameras on loopback addresses, all on one command port, logging to one file: what
// the parameter tests talk to.
#pragma once

#include "sim/command_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace lp::test {

class SimFleet {
public:
    // Cameras at "<net>.1" ... "<net>.count", listening on `port`; seeds are the "command" object;
    // `first_faults` are command-port faults of the first camera only (the one a dialog edits).
    SimFleet(const std::string& net, int count, uint16_t port, const nlohmann::json& seeds = nlohmann::json::object(),
             const nlohmann::json& first_faults = nlohmann::json::array())
        : log_path_(::testing::TempDir() + "simfleet_" + std::to_string(::getpid()) + "_" + net + ".log"), log_(log_path_) {
        cams_.reserve(count);
        for (int i = 1; i <= count; ++i) {
            auto cam = std::make_unique<sim::SimCamera>();
            cam->id = "cam" + std::to_string(i);
            cam->ip = net + "." + std::to_string(i);
            cam->entry = {{"command_port", port}, {"command", seeds}};
            if (i == 1) cam->entry["faults"] = first_faults;
            cam->log = &log_;
            servers_.push_back(sim::StartCommandServer(*cam));
            cams_.push_back(std::move(cam));
        }
    }
    ~SimFleet() {
        servers_.clear();
        std::remove(log_path_.c_str());
    }
    bool ok() const {
        for (const auto& s : servers_)
            if (!s) return false;
        return true;
    }
    std::string ip(int i) const { return cams_[i]->ip; }
    sim::SimCamera& cam(int i) { return *cams_[i]; }
    sim::CommandServer& server(int i) { return *servers_[i]; }
    // The notes (command names) of every frame camera i received, in order.
    std::vector<std::string> Received(int i) const {
        std::ifstream f(log_path_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(f, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("cam", "") == cams_[i]->id && j.value("dir", "") == "rx")
                out.push_back(j.value("note", ""));
        }
        return out;
    }

    // The bytes (hex) of every frame named `name` camera i received, in order.
    std::vector<std::string> ReceivedHex(int i, const std::string& name) const {
        std::ifstream f(log_path_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(f, line)) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j.value("cam", "") == cams_[i]->id && j.value("dir", "") == "rx" &&
                j.value("note", "") == name)
                out.push_back(j.value("hex", ""));
        }
        return out;
    }

    // Waits (bounded) until camera i has received `count` frames named `name`: a connection closed
    // right after sending may still be read by the camera after the sender returned.
    bool WaitReceived(int i, const std::string& name, size_t count = 1) const {
        for (int tries = 0; tries < 3000; ++tries) {
            auto rx = Received(i);
            if (static_cast<size_t>(std::count(rx.begin(), rx.end(), name)) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::string log_path_;
    sim::SimLog log_;
    std::vector<std::unique_ptr<sim::SimCamera>> cams_;
    std::vector<std::unique_ptr<sim::CommandServer>> servers_;
};

}  // namespace lp::test
