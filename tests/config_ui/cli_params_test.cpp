// `lanprobe-cli params`: everything the dialog loads, in its order, as one object.
#include "app/cli/cli_params.h"
#include "sim_fleet.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lp {
namespace {

TEST(config_ui_Cli, ParamsPrintsTheLoadInOrder) {
    test::SimFleet fleet("127.77.30", 1, 15505, {{"Version", "v00.00.02.09"}, {"Title", "CLI"}});
    ASSERT_TRUE(fleet.ok());
    std::ostringstream out, err;
    ASSERT_EQ(RunParamsCli({fleet.ip(0) + ":15505"}, true, out, err), 0) << err.str();
    auto j = nlohmann::ordered_json::parse(out.str());
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ((std::vector<std::string>(keys.begin(), keys.begin() + 4)),
              (std::vector<std::string>{"ip", "GetVersion", "GetTitle", "GetTitlePos"}));
    EXPECT_EQ(j["GetTitle"]["text"], "CLI");
    EXPECT_TRUE(j.contains("GetStream/1"));
    EXPECT_FALSE(j.contains("GetMtu"));  // an older line ("09") loads no MTU
    EXPECT_EQ(keys.back(), "GetMotionAreas");

    // A Chinese title (GBK on the wire) prints as itself; the output stays JSON.
    test::SimFleet chinese("127.77.31", 1, 15505, {{"Version", "v00.00.08.16"}, {"Title", "测试"}});
    ASSERT_TRUE(chinese.ok());
    std::ostringstream out3, err3;
    ASSERT_EQ(RunParamsCli({chinese.ip(0) + ":15505"}, true, out3, err3), 0) << err3.str();
    auto j3 = nlohmann::json::parse(out3.str(), nullptr, false);
    ASSERT_FALSE(j3.is_discarded()) << out3.str();
    EXPECT_EQ(j3["GetTitle"]["text"], "测试");

    std::ostringstream out2, err2;
    EXPECT_EQ(RunParamsCli({"127.77.30.200:15505"}, true, out2, err2), 2);
    EXPECT_NE(err2.str().find("cannot connect"), std::string::npos);
}

}  // namespace
}  // namespace lp
