#include "platform/gbk.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

TEST(config_Gbk, RoundTripsChineseAndAscii) {
    EXPECT_EQ(Utf8ToGbk("中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4"), "中文");
    for (const char* text : {"", "IP 地址:", "用户名密码错误", "DNS 服务器:", "plain ascii 0123"}) {
        EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text) << text;
    }
}

TEST(config_Gbk, BadInputIsReplacedNotFatal) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case gbk_cases[] = {
        {"\xD6", "\xEF\xBF\xBD"},                       // lead byte cut off at the end
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},              // never a GBK byte
        {"\xD6\xD0\xD6", "中\xEF\xBF\xBD"},
    };
    for (const auto& c : gbk_cases) EXPECT_EQ(GbkToUtf8(c.in), c.out);

    const Case utf8_cases[] = {
        {"a\xC3(b", "a?(b"},          // truncated sequence followed by ASCII
        {"x\xF0\x9F\x98\x80y", "x?y"},  // a character GBK does not have
        {"\xE4\xB8", "?"},             // cut in the middle at the end
        {"\xC0\xAF", "??"},            // overlong form
    };
    for (const auto& c : utf8_cases) EXPECT_EQ(Utf8ToGbk(c.in), c.out);
}

TEST(config_Gbk, SafeCutNeverSplitsACharacter) {
    struct Case {
        std::string gbk;
        size_t max;
        size_t expected;
    };
    const std::string zw = "\xD6\xD0\xCE\xC4";  // 中文
    const Case cases[] = {
        {"abc", 2, 2},        {zw, 3, 2},           {zw, 4, 4},         {zw, 1, 0},
        {"a" + zw, 2, 1},     {"a" + zw, 3, 3},     {zw, 100, 4},       {"x", 0, 0},
        {"\xD6", 1, 1},       // a lone lead byte at the end stands alone
        {"\x81\x30z", 1, 1},  // 0x30 cannot follow a lead byte: the lead stands alone
        {"\x81\x41\x81\x61", 3, 2},  // trail bytes in the ASCII letter range
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkSafeCut(c.gbk, c.max), c.expected) << "max " << c.max;
    }
}

}  // namespace
}  // namespace lp
