// A stand-in for lanprobe-macwatch: a shell script in a private folder. The script's body can wait
// for the test with `read _ < "$GO"` (a FIFO that Go() writes a line to), so a test decides when the
// program says "ready", and can write reports with Printf(). A body that should go on running keeps
// its standard output open (`cat >/dev/null` rather than `exec cat >/dev/null`): the tool takes the
// end of its reports for the end of the program.
#pragma once

#include "discovery/macwatch/reply_frame.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace lp {

class FakeFrameReader {
public:
    explicit FakeFrameReader(const std::string& body) {
        char tmpl[] = "/tmp/lp_fake_reader.XXXXXX";
        if (::mkdtemp(tmpl)) dir_ = tmpl;
        fifo_ = dir_ + "/go";
        ::mkfifo(fifo_.c_str(), 0600);
        program_ = dir_ + "/lanprobe-macwatch";
        std::ofstream(program_) << "#!/bin/sh\nGO='" << fifo_ << "'\n" << body << "\n";
        ::chmod(program_.c_str(), 0700);
    }
    ~FakeFrameReader() {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    FakeFrameReader(const FakeFrameReader&) = delete;
    FakeFrameReader& operator=(const FakeFrameReader&) = delete;

    const std::string& program() const { return program_; }

    // Lets the script past its `read`; false when it never opened the FIFO.
    bool Go() const {
        using namespace std::chrono_literals;
        for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {  // no reader yet
                std::this_thread::sleep_for(2ms);
                continue;
            }
            const bool ok = ::write(fd, "go\n", 3) == 3;
            ::close(fd);
            return ok;
        }
        return false;
    }

    // A printf(1) command that writes the report (the default report is "ready").
    static std::string Printf(const FrameReport& r = {}) {
        std::string out = "printf '";
        char oct[8];
        for (uint8_t b : EncodeFrameReport(r)) {
            std::snprintf(oct, sizeof oct, "\\%03o", b);
            out += oct;
        }
        return out + "'";
    }

private:
    std::string dir_, fifo_, program_;
};

}  // namespace lp
