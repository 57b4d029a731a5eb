// The firmware upload against a simulated camera on loopback: what goes on the wire, the progress
// the dialog's bar follows, the camera's answer, and the faults the upload must not have.
#include "tests/command/sim_fixture.h"
#include "upgrade/firmware_upgrader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/socket.h>

namespace lp {
namespace {

namespace fs = std::filesystem;

// Parses the simulator's log line by line and keeps the JSON objects whose event matches, in log
// order. Lines that are not JSON parse to a discarded value and are skipped.
std::vector<nlohmann::json> Events(const test::SimFixture& sim, const std::string& name) {
    std::vector<nlohmann::json> out;
    std::istringstream in(sim.Log());
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("event", "") == name) out.push_back(j);
    }
    return out;
}

// The camera logs each event as it happens; waits (bounded) until one is there.
nlohmann::json WaitEvent(const test::SimFixture& sim, const std::string& name) {
    // Polls up to 1000 times, 10 ms apart, so about 10 s. If the event never shows up it returns
    // null, so the caller's field checks fail instead of hanging.
    for (int i = 0; i < 1000; ++i) {
        auto e = Events(sim, name);
        if (!e.empty()) return e.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

// 64-bit FNV-1a using its standard offset basis and prime. The hash is printed as 16 lowercase hex
// digits, with hex sized for those 16 plus the terminator, so it can be compared with the camera's
// fnv1a field.
std::string Fnv1a(const std::vector<uint8_t>& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lp-upload-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The bytes written are kept in content so the camera's checksum can be compared. Each call
    // replaces the previous content.
    std::string WriteFile(const std::string& name, size_t size) {
        content.resize(size);
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 251);
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), size);
        return p.string();
    }

    static nlohmann::json Camera(std::vector<std::string> faults = {}, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json cmd{{"Version", "v00.00.02.08"}, {"flash_ms", 100}};
        cmd.update(extra);
        return {{"command", cmd}, {"faults", faults}};
    }

    // Connects with the upgrade options unless told otherwise, and checks the version query before
    // any upload.
    void Connect(FirmwareUpgrader& up, const test::SimFixture& sim, ConnectOptions opt = UpgradeConnectOptions()) {
        up.SetTarget(sim.port(), sim.cam.ip);
        ASSERT_TRUE(up.ConnectCamera(opt));
        up.QueryVersion();
        ASSERT_EQ(up.version(), "v00.00.02.08");
    }

    fs::path dir;
    std::vector<uint8_t> content;
};

// 70000 bytes give range 0-2. Pieces go out as 32768, 32768 and 70000 - 65536 = 4464, and on_piece
// gets the running piece number and the bytes of that piece.
TEST_F(UploadTest, SeventyThousandBytesGoAsThreePiecesAndTheCameraComesBackWithThePackage) {
    test::SimFixture sim(Camera());
    FirmwareUpgrader up;
    Connect(up, sim);
    up.SetFirmwarePath(WriteFile("gm_ipc_patch_v00.00.03.08.img", 70000));
    std::vector<std::string> seen;
    UploadHooks hooks;
    hooks.on_content = [&](uint32_t range) { seen.push_back("range 0-" + std::to_string(range)); };
    hooks.on_piece = [&](uint32_t n, size_t bytes) { seen.push_back("pos " + std::to_string(n) + " after " + std::to_string(bytes)); };
    hooks.on_content_end = [&] { seen.push_back("end"); };
    EXPECT_EQ(up.Upload(hooks), UploadOutcome::kAccepted);
    EXPECT_EQ(seen, (std::vector<std::string>{"range 0-2", "pos 1 after 32768", "pos 2 after 32768", "pos 3 after 4464", "end"}));

    auto started = WaitEvent(sim, "upload_started");
    EXPECT_EQ(started["name"], "gm_ipc_patch_v00.00.03.08.img");
    EXPECT_EQ(started["length"], 70000);
    auto received = WaitEvent(sim, "upload_received");
    EXPECT_EQ(received["bytes"], 70000);
    // A matching checksum shows every byte arrived once and in order.
    EXPECT_EQ(received["fnv1a"], Fnv1a(content));
    EXPECT_EQ(WaitEvent(sim, "flashed")["version"], "v00.00.03.08");

    // After the flash the camera answers with the package's version.
    FirmwareUpgrader again;
    again.SetTarget(sim.port(), sim.cam.ip);
    for (int i = 0; i < 200 && again.version() != "v00.00.03.08"; ++i) {
        if (again.ConnectCamera()) again.QueryVersion();
        if (again.version() != "v00.00.03.08") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(again.version(), "v00.00.03.08");
}

TEST_F(UploadTest, TheCameraDecides) {
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        std::string name;
        size_t size;
        UploadOutcome outcome;
        int subcode;  // the camera's answer, -1: none
    } cases[] = {
        {"answer subcode 2", {"upload_fault"}, "gm_ipc_patch_v00.00.03.08.img", 1000, UploadOutcome::kRefused, 2},
        {"empty file", {}, "gm_ipc_patch_v00.00.03.08.img", 0, UploadOutcome::kAccepted, 1},
        {"name without a version", {}, "firmware.img", 5000, UploadOutcome::kRefused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SimFixture sim(Camera(c.faults));
        FirmwareUpgrader up;
        Connect(up, sim);
        up.SetFirmwarePath(WriteFile(c.name, c.size));
        EXPECT_EQ(up.UploadSilent(), c.outcome);
        EXPECT_EQ(WaitEvent(sim, "upload_received")["bytes"], c.size);
        EXPECT_EQ(WaitEvent(sim, "upload_answer")["subcode"], c.subcode);
    }
}

TEST_F(UploadTest, PackageOfAnotherCameraTypeIsRefusedWithNothingSent) {
    test::SimFixture sim(Camera());
    FirmwareUpgrader up;
    Connect(up, sim);
    up.SetFirmwarePath(WriteFile("gm_ipc_patch_v00.00.03.21.img", 4000));
    // The type check (21 against 08) happens before anything is sent. 66000000 is the hex text
    // with which both the announcement and, for a 4000-byte file, the size frame would begin.
    EXPECT_EQ(up.UploadSilent(), UploadOutcome::kWrongType);
    // The connection still works and the camera never saw an upload.
    up.QueryVersion();
    EXPECT_EQ(up.version(), "v00.00.02.08");
    EXPECT_EQ(sim.Log().find("66000000"), std::string::npos);
    EXPECT_TRUE(Events(sim, "upload_started").empty());
}

TEST_F(UploadTest, FileThatEndsBeforeItsLengthFailsInsteadOfLoopingForEver) {
    test::SimFixture sim(Camera());
    FirmwareUpgrader up;
    Connect(up, sim);
    const std::string path = WriteFile("gm_ipc_patch_v00.00.03.08.img", 100000);
    up.SetFirmwarePath(path);
    UploadHooks hooks;
    hooks.on_piece = [&](uint32_t n, size_t) {
        // The file shrinks after the first 32768 bytes. Reading stops 7232 bytes later at 40000,
        // and the upload reports kFileShort instead of waiting for bytes that never come.
        if (n == 1) fs::resize_file(path, 40000);  // the file shrinks during the upload
    };
    EXPECT_EQ(up.Upload(hooks), UploadOutcome::kFileShort);
    // Closing ends the connection before the camera's log is checked for the shortage and for the
    // absence of a flash.
    up.Close();
    auto shortage = WaitEvent(sim, "upload_short");
    EXPECT_EQ(shortage["bytes"], 40000);
    EXPECT_TRUE(Events(sim, "flashed").empty());
}

TEST_F(UploadTest, SlowCameraGetsEveryPieceWhole) {
    // A camera that drains its small receive buffer slowly: sends wait on it, and every byte still
    // arrives once and in order.
    test::SimFixture sim(Camera({"upload_slow"}, {{"upload_slow_ms", 10}}));
    FirmwareUpgrader up;
    Connect(up, sim);
    int small = 4096;
    // A 4096-byte send buffer is far smaller than a 32768-byte piece, so each piece takes several
    // sends. Eight pieces make 262144 bytes in all.
    ASSERT_EQ(::setsockopt(up.socket().fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    up.SetFirmwarePath(WriteFile("gm_ipc_patch_v00.00.03.08.img", 8 * 32768));
    EXPECT_EQ(up.UploadSilent(), UploadOutcome::kAccepted);
    auto received = WaitEvent(sim, "upload_received");
    EXPECT_EQ(received["bytes"], 8 * 32768);
    EXPECT_EQ(received["fnv1a"], Fnv1a(content));
}

TEST_F(UploadTest, StopEndsAnUploadWaitingOnASilentCamera) {
    test::SimFixture sim(Camera({"upload_silent"}));
    FirmwareUpgrader up;
    ConnectOptions opt = UpgradeConnectOptions();
    // 600000 ms is ten minutes, far beyond the test's own waits.
    opt.recv_timeout_ms = 600000;  // only the stop can end the wait for the answer
    Connect(up, sim, opt);
    up.SetFirmwarePath(WriteFile("gm_ipc_patch_v00.00.03.08.img", 50000));
    std::stop_source stop;
    // Declared after sim and stop, so the thread is joined before they are destroyed.
    std::jthread stopper;
    UploadHooks hooks;
    // Once all content is sent, a thread waits until the silent camera has received everything,
    // then requests the stop that ends the wait for its answer.
    hooks.on_content_end = [&] {
        stopper = std::jthread([&] {
            WaitEvent(sim, "upload_received");
            stop.request_stop();
        });
    };
    EXPECT_EQ(up.Upload(hooks, stop.get_token()), UploadOutcome::kStopped);
}

TEST_F(UploadTest, NothingHappensWithoutConnectionOrFile) {
    FirmwareUpgrader up;
    up.SetFirmwarePath(WriteFile("gm_ipc_patch_v00.00.03.08.img", 10));
    // Without a connection the file is not even looked at. Later, an empty path and a missing file
    // both give kNoFile, and nothing reaches the camera.
    EXPECT_EQ(up.UploadSilent(), UploadOutcome::kNotConnected);
    test::SimFixture sim(Camera());
    Connect(up, sim);
    up.SetFirmwarePath("");
    EXPECT_EQ(up.UploadSilent(), UploadOutcome::kNoFile);
    up.SetFirmwarePath((dir / "missing.img").string());
    EXPECT_EQ(up.UploadSilent(), UploadOutcome::kNoFile);
    EXPECT_TRUE(Events(sim, "upload_started").empty());
}

}  // namespace
}  // namespace lp
