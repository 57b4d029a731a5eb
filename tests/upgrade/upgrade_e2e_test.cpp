// `lanprobe-cli upgrade-all --verify` on the namespace test network: cameras older than, equal to
// and newer than their package and one without a package; afterwards the older one reports the
// package's version and the others are untouched.
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace lp::testnet {
namespace {

namespace fs = std::filesystem;

nlohmann::json Camera(const std::string& id, const std::string& ip, const std::string& version) {
    return {{"id", id}, {"ip", ip}, {"mac", "02:00:00:00:0c:" + ip.substr(ip.rfind('.') + 1)},
            {"command", {{"Version", version}, {"flash_ms", 1500}}}};
}

TEST(UpgradeE2e, UpgradeAllVerifyBringsOlderCamerasToTheirPackage) {
    std::string why;
    // Skips with the reason when the namespace test network cannot be built on this machine.
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    // Types are the last version field. old and same are type 08, new is 08 too, nopkg is 16 with
    // no package, and old21 is type 21.
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras", {Camera("old", "192.168.1.21", "v00.00.02.08"), Camera("same", "192.168.1.22", "v00.00.03.08"),
                             Camera("new", "192.168.1.23", "v00.00.04.08"), Camera("nopkg", "192.168.1.24", "v00.00.07.16"),
                             Camera("old21", "192.168.1.25", "v00.00.01.21")}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();

    const fs::path home = fs::path(lab.dir()) / "station";
    fs::create_directories(home / "UpgradePackage");
    // Type 08 has revisions 03 and 02 and type 21 has revision 05. The catalogue keeps only the
    // newest per type, so 02.08 is never offered.
    for (const char* n : {"gm_ipc_patch_v00.00.03.08.img", "gm_ipc_patch_v00.00.02.08.img", "gm_ipc_patch_v00.00.05.21.img"})
        std::ofstream(home / "UpgradePackage" / n, std::ios::binary) << std::string(100000, 'u');

    // --json makes the tool print one JSON object per line, which is parsed below. The run is
    // given 180 s in all.
    RunResult r = lab.RunInPc({BinaryDir() + "/app/lanprobe-cli", "--home", home.string(), "--yes", "--json",
                               "upgrade-all", "--verify", "--wait", "3", "--verify-wait", "60"},
                              180s);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<std::string, nlohmann::json> by_ip;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // Parsing without exceptions turns non-JSON lines into a discarded value that fails
        // is_object. Only objects with a result count, keyed by IP, and a repeated IP keeps its
        // last line.
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("result")) by_ip[j["ip"]] = j;
    }
    struct Want {
        const char* ip;
        const char* old_version;
        const char* new_version;
        const char* result;
    } want[] = {
        {"192.168.1.21", "v00.00.02.08", "v00.00.03.08", "upgraded"},
        {"192.168.1.22", "v00.00.03.08", "v00.00.03.08", "already latest"},
        {"192.168.1.23", "v00.00.04.08", "v00.00.04.08", "already latest"},
        {"192.168.1.24", "v00.00.07.16", "v00.00.07.16", "no package"},
        {"192.168.1.25", "v00.00.01.21", "v00.00.05.21", "upgraded"},
    };
    // Exactly one result line for each of the five cameras.
    ASSERT_EQ(by_ip.size(), std::size(want)) << r.out;
    for (const Want& w : want) {
        const auto& j = by_ip[w.ip];
        EXPECT_EQ(j["old"], w.old_version) << w.ip;
        EXPECT_EQ(j["new"], w.new_version) << w.ip;
        EXPECT_EQ(j["result"], w.result) << w.ip;
    }
    // Only the two older cameras were flashed.
    int flashed = 0;
    // The simulator logs a flashed event for each flash. Only old (to 03.08) and old21 (to 05.21)
    // should produce one.
    for (const auto& l : sim.LogLines())
        if (l.value("event", "") == "flashed") ++flashed;
    EXPECT_EQ(flashed, 2);
}

}  // namespace
}  // namespace lp::testnet
