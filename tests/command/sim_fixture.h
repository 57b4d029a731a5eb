// A simulated camera with its command port on a loopback address and an ephemeral port, logging to
// a file of its own so tests can look at the frames it received.
#pragma once

#include "sim/command_server.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace lp::test {

inline std::string TempPath(const std::string& stem) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return ::testing::TempDir() + stem + "_" + name + "_" + std::to_string(::getpid()) + ".log";
}

struct SimFixture {
    explicit SimFixture(nlohmann::json entry, const std::string& ip = "127.0.0.1")
        : log_path(TempPath("camsim")), log(log_path) {
        cam.id = "cam01";
        cam.ip = ip;
        entry["command_port"] = 0;
        cam.entry = std::move(entry);
        cam.log = &log;
        server = sim::StartCommandServer(cam);
    }
    ~SimFixture() {
        server.reset();
        std::remove(log_path.c_str());
    }
    uint16_t port() const { return server ? server->port() : 0; }
    std::string target() const { return cam.ip + ":" + std::to_string(port()); }
    std::string Log() const {
        std::ifstream f(log_path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    std::string log_path;
    sim::SimLog log;
    sim::SimCamera cam;
    std::unique_ptr<sim::CommandServer> server;
};

}  // namespace lp::test
