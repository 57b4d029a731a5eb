// Helpers of the stream tests: an in-process simulated camera on its own loopback address, a
// recorder in the operator's place, a sound device that only counts, and event waits.
#pragma once

#include "media/codec/pcm_device.h"
#include "media/stream/stream_notices.h"
#include "sim/command_server.h"
#include "sim/stream_server.h"
#include "tests/media/media_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lp::test {

// A loopback address of this test process: a block of 127.55.x.y per process id, so parallel runs
// (and other build directories running the same tests) do not meet on one port.
inline std::string TestIp(int n) {
    return "127.55." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(n);
}

// This process's resident set in KiB (VmRSS), 0 when unknown.
inline long ResidentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Waits for a condition that a worker will make true, checking every few ms, at most `limit`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One camera with its command port 5505 (login) and stream port 5506 on `ip`.
struct SimStreamCamera {
    SimStreamCamera(nlohmann::json entry, const std::string& ip) : log_path(LogPath(ip)), log(log_path) {
        cam.id = "cam01";
        cam.ip = ip;
        cam.entry = std::move(entry);
        cam.log = &log;
        command = sim::StartCommandServer(cam);
        if (command) stream = sim::StartStreamServer(cam, command.get());
    }
    ~SimStreamCamera() {
        stream.reset();
        command.reset();
        std::remove(log_path.c_str());
    }
    bool ok() const { return command && stream; }
    std::string Log() const {
        std::ifstream f(log_path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    static std::string LogPath(const std::string& ip) {
        return ::testing::TempDir() + "stream_camsim_" + ip + "_" + std::to_string(::getpid()) + ".log";
    }

    std::string log_path;
    sim::SimLog log;
    sim::SimCamera cam;
    std::unique_ptr<sim::CommandServer> command;
    std::unique_ptr<sim::StreamServer> stream;
};

class RecordingNotices final : public StreamNotices {
public:
    void ShowMessage(const std::string& text) override {
        std::lock_guard lock(mu_);
        messages_.push_back(text);
    }
    void PostStreamLost(int pane) override {
        std::lock_guard lock(mu_);
        lost_.push_back(pane);
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mu_);
        return messages_;
    }
    std::vector<int> lost() const {
        std::lock_guard lock(mu_);
        return lost_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> messages_;
    std::vector<int> lost_;
};

// Stands in for the sound card: keeps every sample it is given and hands the buffer back at once.
class CountingPcm final : public PcmDevice {
public:
    struct Record {
        std::mutex mu;
        std::vector<int16_t> samples;
        size_t blocks = 0;
    };
    explicit CountingPcm(std::shared_ptr<Record> r) : r_(std::move(r)) {}
    bool Open(unsigned, DoneFn done) override {
        done_ = std::move(done);
        return true;
    }
    void Queue(const uint8_t* data, size_t bytes) override {
        {
            std::lock_guard lock(r_->mu);
            const auto* s = reinterpret_cast<const int16_t*>(data);
            r_->samples.insert(r_->samples.end(), s, s + bytes / 2);
            ++r_->blocks;
        }
        done_();
    }

private:
    std::shared_ptr<Record> r_;
    DoneFn done_;
};

}  // namespace lp::test
