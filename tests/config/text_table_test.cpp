/*
 * Checks TextTable, a fixed-size block in which each TextId owns a zero-padded field at a fixed
 * offset and width. LoadTextTable fills it from English defaults and an optional GBK language file
 * under the station folder. ExpectBlock, EnglishDefault and FixedOrDefault compute what each field
 * should hold and compare both the per-field Raw text and the whole Block. The tests cover the
 * field layout, defaults, cutting GBK values without splitting a two-byte character, junk input,
 * reloading, the shipped fallback folder, Set, and choosing a language code from the locale.
 */
#include "text/text_table.h"

#include "platform/gbk.h"
#include "tests/config/temp_dir.h"

#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

namespace lp {
namespace {

using test::TempDir;
using test::WriteBytes;

// Tests loading with code 0 and with code 2 both expect the file at this same path.
std::string LanguagePath(const TempDir& tmp) { return tmp.dir() + "IpCamlanguage/Simplified Chinese.ini"; }

// Every field holds what `expected` says, cut to its width, and every other byte of the block is zero.
void ExpectBlock(const TextTable& table, const std::function<std::string(const TextField&)>& expected) {
    // The expected block starts all zero and each field's text is pasted at its offset, so any
    // byte left unwritten must be zero in the real block too.
    std::string block(TextTable::kBlockSize, '\0');
    for (size_t i = 0; i < kTextIdCount; ++i) {
        const TextField& f = TextFieldOf(static_cast<TextId>(i));
        std::string text = expected(f);
        // The text must be shorter than the width, which leaves at least one zero byte to end each
        // field.
        ASSERT_LT(text.size(), f.width) << f.key;
        EXPECT_EQ(table.Raw(f.id), text) << "field " << i << " " << f.key;
        block.replace(f.offset, text.size(), text);
    }
    EXPECT_EQ(table.Block(), block);
}

// For example, a 16-byte field keeps at most 15 bytes of its default.
std::string EnglishDefault(const TextField& f) {
    std::string_view d = f.default_text;
    while (!d.empty() && d.back() == ' ') d.remove_suffix(1);  // profile defaults lose trailing blanks
    return std::string(d.substr(0, f.width - 1));  // and are cut like any value
}

// A field with an empty key is never read from the language file; it always holds its default
// converted from UTF-8 to GBK.
std::string FixedOrDefault(const TextField& f) { return f.key.empty() ? Utf8ToGbk(f.default_text) : EnglishDefault(f); }

TEST(config_TextTable, FieldsAreDisjointAndFitTheBlock) {
    size_t end = 0;
    for (size_t i = 0; i < kTextIdCount; ++i) {
        const TextField& f = TextFieldOf(static_cast<TextId>(i));
        EXPECT_EQ(f.id, static_cast<TextId>(i));
        // Each offset equals the previous field's end, so fields are packed back to back in id
        // order with no gap or overlap.
        EXPECT_EQ(f.offset, end) << f.key;
        end = f.offset + f.width;
    }
    EXPECT_LE(end, TextTable::kBlockSize);
    EXPECT_EQ(TextFieldOf(TextId::S_MOTION_HUE).key, "S_MOTION_HUE");
    EXPECT_EQ(TextFieldOf(TextId::S_MOTION_HUE).width, 16u);
    EXPECT_EQ(TextFieldOf(TextId::PasswordError).width, 64u);
    EXPECT_EQ(TextFieldOf(TextId::S_PTZ_NOTE).width, 70u);
}

TEST(config_TextTable, EnglishDefaultsWithoutLanguageFolder) {
    TempDir tmp;
    TextTable table;
    LanguageFile file;
    // Code 0 with no language folder still succeeds, and the file's path is reported even though
    // it does not exist.
    ASSERT_TRUE(LoadTextTable(table, file, 0, tmp.dir()));
    EXPECT_EQ(file.directory, tmp.dir());
    EXPECT_EQ(file.path, LanguagePath(tmp));
    EXPECT_EQ(table.Raw(TextId::S_MOTION_BRIGHT), "Brightness:");
    EXPECT_EQ(table.Raw(TextId::S_MOTION_FPS), "Frame rate:");
    EXPECT_EQ(table.Raw(TextId::S_MOTION_SATURATION), "Saturation:");
    EXPECT_EQ(table.Raw(TextId::S_MOTION_SLGHTER), "Slightly bright");  // 17 letters, 16-byte field
    EXPECT_EQ(table.Utf8(TextId::S_PTZ_NOTE2), "(Please enter an integer between 1 and 60 or 100 to 6000.)");
    EXPECT_EQ(table.Utf8(TextId::ListColumn2), "IP 地址");
    EXPECT_EQ(table.Utf8(TextId::DnsLabel), "DNS 服务器:");
    EXPECT_EQ(table.Raw(TextId::PasswordError), Utf8ToGbk("用户名密码错误"));
    EXPECT_EQ(table.Utf8(TextId::NetworkInitFailure), "初始化网络失败");
    ExpectBlock(table, FixedOrDefault);
}

TEST(config_TextTable, GbkTranslationsAreCutToTheirFields) {
    TempDir tmp;
    const std::string nine_chars = Utf8ToGbk("一二三四五六七八九");  // 18 bytes into a 16-byte field
    // The UTF-8 BOM before the section header must not stop the section from being recognised.
    WriteBytes(LanguagePath(tmp), "\xEF\xBB\xBF[TEXT]\r\n"
                                  "S_MOTION_BRIGHT=" + Utf8ToGbk("亮度") + "\r\n"
                                  "S_MOTION_HUE=ABCDEFGHIJKLMNOPQRST\r\n"
                                  "S_MOTION_INFO=" + nine_chars + "\r\n"
                                  "s_motion_fps = " + Utf8ToGbk("帧率:") + "  \r\n"
                                  "S_LANGUAGE=" + Utf8ToGbk("简体中文") + "\r\n"
                                  "[OTHER]\r\nS_MOTION_BIT=not this one\r\n");
    TextTable table;
    LanguageFile file;
    ASSERT_TRUE(LoadTextTable(table, file, 2, tmp.dir()));
    EXPECT_EQ(table.Utf8(TextId::S_MOTION_BRIGHT), "亮度");
    EXPECT_EQ(table.Raw(TextId::S_MOTION_HUE), "ABCDEFGHIJKLMNO");  // 20 characters shown as 15
    EXPECT_EQ(table.Utf8(TextId::S_MOTION_INFO), "一二三四五六七");  // 14 bytes: the 8th would be split
    EXPECT_EQ(table.Utf8(TextId::S_MOTION_FPS), "帧率:");
    // S_MOTION_BIT appears only under [OTHER], so it keeps its English default.
    EXPECT_EQ(table.Raw(TextId::S_MOTION_BIT), "Bit rate:");
    ExpectBlock(table, [&](const TextField& f) -> std::string {
        switch (f.id) {
            case TextId::S_MOTION_BRIGHT: return Utf8ToGbk("亮度");
            case TextId::S_MOTION_HUE: return "ABCDEFGHIJKLMNO";
            // 14 bytes are seven two-byte characters, the longest whole-character cut within the
            // 15 usable bytes.
            case TextId::S_MOTION_INFO: return nine_chars.substr(0, 14);
            case TextId::S_MOTION_FPS: return Utf8ToGbk("帧率:");
            default: return FixedOrDefault(f);
        }
    });
}

TEST(config_TextTable, GarbageLanguageFileStillGivesBoundedFields) {
    TempDir tmp;
    // A fixed seed makes the junk bytes the same on every run.
    std::mt19937 rng(20180802);
    std::string junk;
    for (int i = 0; i < 20000; ++i) junk.push_back(static_cast<char>(rng()));
    // This adds a section header with no closing bracket, a key line with no "=", and a
    // 100000-byte run of GBK lead bytes.
    junk += "\n[TEXT\nS_MOTION_HUE\n=\nS_MOTION_ZOOM=" + std::string(100000, '\xD6') + "\n";
    // The explicit length 19 keeps the embedded NUL in the string; the loaded value stops at it
    // and becomes "a".
    junk += std::string("S_MOTION_NOISE=a\0b\n", 19) + "S_PTZ_NOTE=\"\n";
    WriteBytes(LanguagePath(tmp), junk);
    TextTable table;
    LanguageFile file;
    ASSERT_TRUE(LoadTextTable(table, file, 0, tmp.dir()));
    for (size_t i = 0; i < kTextIdCount; ++i) {
        const TextField& f = TextFieldOf(static_cast<TextId>(i));
        EXPECT_LT(table.Raw(f.id).size(), f.width) << f.key;
        // GbkSafeCut at width − 1 returning the full length shows that no stored value ends in
        // half of a two-byte character.
        EXPECT_EQ(GbkSafeCut(table.Raw(f.id), f.width - 1), table.Raw(f.id).size()) << f.key;
    }
    EXPECT_EQ(table.Raw(TextId::S_MOTION_ZOOM), std::string(46, '\xD6'));  // 47 would split a pair
    EXPECT_EQ(table.Raw(TextId::S_MOTION_NOISE), "a");
    EXPECT_EQ(table.Raw(TextId::S_PTZ_NOTE), "\"");
    // The key line without "=" gives no value, so the field keeps its English default.
    EXPECT_EQ(table.Raw(TextId::S_MOTION_HUE), "Hue:");
}

TEST(config_TextTable, ReloadGivesTheSameBlock) {
    TempDir with_file;
    WriteBytes(LanguagePath(with_file), "[TEXT]\nS_MOTION_HUE=" + Utf8ToGbk("色调") + "\n");
    TempDir without_file;
    TextTable table;
    LanguageFile file;
    ASSERT_TRUE(LoadTextTable(table, file, 2, with_file.dir()));
    // The block is copied before reloading, because Block() reflects later changes to the same
    // table.
    const std::string first(table.Block());
    ASSERT_TRUE(LoadTextTable(table, file, 2, with_file.dir()));
    EXPECT_EQ(table.Block(), first);
    EXPECT_EQ(table.Utf8(TextId::S_MOTION_HUE), "色调");
    // Loading code 0 from a folder with no file resets the field to English, so nothing from the
    // previous load is left behind.
    ASSERT_TRUE(LoadTextTable(table, file, 0, without_file.dir()));
    EXPECT_EQ(table.Raw(TextId::S_MOTION_HUE), "Hue:");
}

// An installed station without its own language file takes the one the package ships; its own file
// always wins, and without either the captions are English.
TEST(config_TextTable, ShippedLanguageFileStandsInForAMissingOne) {
    TempDir shipped;
    WriteBytes(LanguagePath(shipped), "[TEXT]\nS_MOTION_HUE=" + Utf8ToGbk("色度:") + "\n");
    TempDir own;
    WriteBytes(LanguagePath(own), "[TEXT]\nS_MOTION_HUE=" + Utf8ToGbk("色调") + "\n");
    TempDir empty;
    struct Case {
        const char* what;
        std::string station, shipped;
        std::string hue, path;
    } cases[] = {
        {"own file", own.dir(), shipped.dir(), "色调", LanguagePath(own)},
        {"shipped file", empty.dir(), shipped.dir(), "色度:", LanguagePath(shipped)},
        {"shipped folder without the trailing /", empty.dir(), shipped.dir().substr(0, shipped.dir().size() - 1),
         "色度:", LanguagePath(shipped)},
        {"neither", empty.dir(), empty.dir() + "none/", "Hue:", LanguagePath(empty)},
        {"no shipped folder", empty.dir(), "", "Hue:", LanguagePath(empty)},
    };
    // The station's own file is used first, the shipped folder only when the station has none, and
    // otherwise English. file.path names the file actually read, or the station's path when none
    // was. file.directory is always the station folder.
    for (const Case& c : cases) {
        TextTable table;
        LanguageFile file;
        ASSERT_TRUE(LoadTextTable(table, file, 2, c.station, c.shipped));
        EXPECT_EQ(table.Utf8(TextId::S_MOTION_HUE), c.hue) << c.what;
        EXPECT_EQ(file.path, c.path) << c.what;
        EXPECT_EQ(file.directory, c.station) << c.what;
    }
}

TEST(config_TextTable, SetCutsAndClearsTheField) {
    TextTable table;
    // A table that was never loaded holds empty fields.
    EXPECT_EQ(table.Raw(TextId::Ok), "");
    table.Set(TextId::S_MOTION_HUE, "0123456789abcdefXYZ");
    // A 19-byte value is cut to the field's 15 usable bytes.
    EXPECT_EQ(table.Raw(TextId::S_MOTION_HUE), "0123456789abcde");
    table.Set(TextId::S_MOTION_HUE, "ab");
    EXPECT_EQ(table.Raw(TextId::S_MOTION_HUE), "ab");
    const TextField& f = TextFieldOf(TextId::S_MOTION_HUE);
    // After a shorter Set, the rest of the field is zero, so no tail of the longer value remains.
    EXPECT_EQ(table.Block().substr(f.offset, f.width), std::string("ab") + std::string(14, '\0'));
    EXPECT_EQ(table.Raw(TextId::S_MOTION_DEFUALT), "") << "the neighbour field is untouched";
}

TEST(config_TextTable, LanguageCodeFollowsTheLocale) {
    struct Case {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        int code;
    };
    // LC_ALL, then LC_MESSAGES, then LANG are tried, and the first that is set and non-empty
    // decides. zh_CN gives 2; anything else, including C and zh_TW, gives 0.
    const Case cases[] = {
        {"zh_CN.UTF-8", nullptr, nullptr, 2}, {"", "", "zh_CN.GBK", 2},   {nullptr, nullptr, "en_US.UTF-8", 0},
        {"C", nullptr, "zh_CN", 0},            {nullptr, "zh_CN", "en_US", 2}, {nullptr, nullptr, "zh_TW.UTF-8", 0},
        {nullptr, nullptr, nullptr, 0},
    };
    // A nullptr value unsets the variable, so "unset" and "set but empty" are both covered.
    auto set = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    for (const auto& c : cases) {
        set("LC_ALL", c.lc_all);
        set("LC_MESSAGES", c.lc_messages);
        set("LANG", c.lang);
        EXPECT_EQ(LanguageCode(), c.code) << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
}  // namespace lp
