// The kernel settings the package installs cover what the program needs on a station.
#include "platform/multicast.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace lp {
namespace {

std::map<std::string, std::string> ReadSysctl(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find(" = ");
        EXPECT_NE(eq, std::string::npos) << line;
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return out;
}

TEST(package_Sysctl, CameraAtThePcAddressAndDiscoveryBufferAreCovered) {
    auto s = ReadSysctl(std::string(LP_SOURCE_DIR) + "/packaging/sysctl/60-lanprobe.conf");
    EXPECT_EQ(s["net.ipv4.conf.all.accept_local"], "1");
    EXPECT_EQ(s["net.ipv4.conf.default.accept_local"], "1");
    // The kernel takes the larger of "all" and the interface's own rp_filter.
    EXPECT_EQ(s["net.ipv4.conf.all.rp_filter"], "0");
    EXPECT_EQ(s["net.ipv4.conf.*.rp_filter"], "0");
    EXPECT_GE(std::stoll(s["net.core.rmem_max"]), kGroupReceiveBuffer);
}

}  // namespace
}  // namespace lp
