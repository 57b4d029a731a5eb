// A few simulated cameras on loopback addresses 127.0.0.2, .3, ... sharing one command port, logging
// to one file, so a test can see every frame each camera received.
#pragma once

#include "sim/command_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace lp::test {

class LoopbackFleet {
public:
    // One camera per entry ("command", "faults" as in a fleet file).
    LoopbackFleet(std::initializer_list<nlohmann::json> list) {
        std::vector<nlohmann::json> entries(list);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        log_path_ = ::testing::TempDir() + "fleet_" + info->name() + "_" + std::to_string(::getpid()) + ".log";
        log_ = std::make_unique<sim::SimLog>(log_path_);
        for (size_t i = 0; i < entries.size(); ++i) {
            auto cam = std::make_unique<sim::SimCamera>();
            cam->id = "cam" + std::to_string(i);
            cam->ip = "127.0.0." + std::to_string(2 + i);
            entries[i]["command_port"] = port_;  // 0 for the first: an ephemeral port the others share
            cam->entry = entries[i];
            cam->log = log_.get();
            auto server = sim::StartCommandServer(*cam);
            if (server && port_ == 0) port_ = server->port();
            ips_.push_back(cam->ip);
            cams_.push_back(std::move(cam));
            servers_.push_back(std::move(server));
        }
    }
    ~LoopbackFleet() {
        servers_.clear();
        std::remove(log_path_.c_str());
    }

    uint16_t port() const { return port_; }
    const std::vector<std::string>& ips() const { return ips_; }
    // An address with nothing listening on the port.
    static std::string Nobody() { return "127.0.0.250"; }
    sim::CommandServer* server(size_t i) const { return servers_.at(i).get(); }

    // Hex of every command frame camera i received, in order.
    std::vector<std::string> Received(size_t i) const { return Lines(i, "rx", "hex"); }
    // Waits (bounded) until camera i has logged at least n received frames; they arrive on the
    // camera's own thread, after the tool has already moved on.
    std::vector<std::string> WaitReceived(size_t i, size_t n) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> got = Received(i);
        while (got.size() < n && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            got = Received(i);
        }
        return got;
    }
    // Names of the events camera i logged.
    std::vector<std::string> Events(size_t i) const { return Lines(i, "", "event"); }

private:
    std::vector<std::string> Lines(size_t i, const std::string& dir, const std::string& key) const {
        std::vector<std::string> out;
        std::ifstream f(log_path_);
        for (std::string line; std::getline(f, line);) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (!j.is_object() || j.value("cam", "") != cams_.at(i)->id || !j.contains(key)) continue;
            if (!dir.empty() && (j.value("svc", "") != "command" || j.value("dir", "") != dir)) continue;
            out.push_back(j[key].get<std::string>());
        }
        return out;
    }

    std::string log_path_;
    std::unique_ptr<sim::SimLog> log_;
    uint16_t port_ = 0;
    std::vector<std::string> ips_;
    std::vector<std::unique_ptr<sim::SimCamera>> cams_;
    std::vector<std::unique_ptr<sim::CommandServer>> servers_;
};

}  // namespace lp::test
