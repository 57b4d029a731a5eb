// Network settings the station refused leave a "refused" line whose detail is the message the
// operator was shown; a change sent leaves its own line, and pressing OK on an unchanged block none.
#include "discovery/net_settings.h"
#include "record/change_log.h"
#include "sim_segment.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

struct Lines : ChangeSink {
    std::vector<CameraChange> got;
    void Record(const CameraChange& c) override { got.push_back(c); }
};

TEST(NetSettingsRecord, RefusalsKeepTheMessageShown) {
    DeviceRegistry registry{[](const std::string&) { return std::string(); }};
    DiscoveryState state;
    DiscoveryContext ctx{registry, state, nullptr};
    SimSegment lan{ctx};
    lan.Add({{"id", "c01"}, {"ip", "192.168.1.57"}, {"password", "right"}});
    NetSettings logic{state, [](const std::string& ip) { return ip == "192.168.1.10"; }, lan.Sender()};
    // The caption table's text for a wrong password, as the window shows it.
    logic.SetMessages([](NetSetOutcome o) { return NetSetMessage(o, "密码不对"); });
    const NetSetTarget target{nullptr, "192.168.1.57", 0};
    const NetParams current = *logic.Fetch(target);

    struct Case {
        const char* what;
        std::array<uint8_t, 4> ip, gateway;
        std::string password;
        std::vector<std::string> line;  // result, new, detail; empty: no line
    } cases[] = {
        {"gateway elsewhere", {192, 168, 1, 50}, {192, 168, 2, 1}, "right",
         {"refused", "192.168.1.50", kNetSubnetText}},
        {"network address", {192, 168, 1, 0}, {192, 168, 1, 1}, "right",
         {"refused", "192.168.1.0", kNetNetworkAddressText}},
        {"broadcast address", {192, 168, 1, 255}, {192, 168, 1, 1}, "right",
         {"refused", "192.168.1.255", kNetBroadcastAddressText}},
        {"the PC's address", {192, 168, 1, 10}, {192, 168, 1, 1}, "right",
         {"refused", "192.168.1.10", kNetPcAddressText}},
        {"wrong password", {192, 168, 1, 77}, {192, 168, 1, 1}, "wrong", {"refused", "192.168.1.77", "密码不对"}},
        {"nothing changed", current.ip, current.gateway, "right", {}},
        {"sent", {192, 168, 1, 77}, {192, 168, 1, 1}, "right", {"ok", "192.168.1.77", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines;
        ScopedChangeSink sink(lines);
        NetSetForm form = FormOf(current);
        form.ip = c.ip;
        form.gateway = c.gateway;
        form.password = c.password;
        logic.Apply(target, current, form);
        if (c.line.empty()) {
            EXPECT_TRUE(lines.got.empty());
            continue;
        }
        ASSERT_EQ(lines.got.size(), 1u);
        const CameraChange& l = lines.got[0];
        EXPECT_EQ((std::vector<std::string>{l.operation, l.ip, l.old_value}),
                  (std::vector<std::string>{"ip", "192.168.1.57", "192.168.1.57"}));
        EXPECT_EQ((std::vector<std::string>{l.result, l.new_value, l.detail}), c.line);
    }
}

}  // namespace
}  // namespace lp
