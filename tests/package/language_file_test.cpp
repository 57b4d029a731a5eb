// The language files the package ships: GBK, one section [TEXT], a value for every caption the
// parameter and PTZ dialogs take, each short enough for its field, and nothing the table does not know.
#include "text/text_table.h"

#include "platform/gbk.h"
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace lp {
namespace {

// The build's files; LP_LANGUAGE_DIR in the environment points the checks at an unpacked package.
std::string LanguageDir() {
    const char* dir = std::getenv("LP_LANGUAGE_DIR");
    return dir && *dir ? dir : LP_LANGUAGE_DIR;
}
const std::string kChinese = LanguageDir() + "/Simplified Chinese.ini";
const std::string kEnglish = LanguageDir() + "/English.ini";
const std::string kChineseSource = std::string(LP_SOURCE_DIR) + "/packaging/language/Simplified Chinese.utf8.ini";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// key (upper case) -> value, and the section names, as written in the file.
struct IniLines {
    std::map<std::string, std::string> values;
    std::vector<std::string> sections;
};
IniLines ParseLines(const std::string& bytes) {
    IniLines r;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            r.sections.push_back(line);
        } else if (auto eq = line.find('='); eq != std::string::npos) {
            EXPECT_FALSE(r.values.count(Upper(line.substr(0, eq)))) << "twice: " << line;
            r.values[Upper(line.substr(0, eq))] = line.substr(eq + 1);
        } else {
            ADD_FAILURE() << "not a key=value line: " << line;
        }
    }
    return r;
}

std::vector<TextField> LanguageFields() {
    std::vector<TextField> out;
    for (size_t i = 0; i < kTextIdCount; ++i)
        if (const TextField& f = TextFieldOf(static_cast<TextId>(i)); !f.key.empty()) out.push_back(f);
    return out;
}

TEST(package_LanguageFile, ChineseIsGbkWithEveryCaptionWhole) {
    const std::string bytes = ReadAll(kChinese);
    ASSERT_FALSE(bytes.empty()) << kChinese;
    // GBK both ways: nothing was replaced on the way in, and the bytes are not UTF-8 left as they were.
    const std::string utf8 = GbkToUtf8(bytes);
    EXPECT_EQ(Utf8ToGbk(utf8), bytes);
    EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << "a byte that is not GBK";
    EXPECT_NE(bytes, ReadAll(kChineseSource)) << "still UTF-8";

    const IniLines lines = ParseLines(bytes);
    EXPECT_EQ(lines.sections, std::vector<std::string>{"[TEXT]"});
    const std::map<std::string, std::string> source = ParseLines(ReadAll(kChineseSource)).values;
    for (const TextField& f : LanguageFields()) {
        SCOPED_TRACE(std::string(f.key));
        const std::string value = GetPrivateProfileString(kLanguageSection, f.key, "\x01", 4096, kChinese);
        ASSERT_NE(value, "\x01") << "no value";
        EXPECT_FALSE(value.empty());
        EXPECT_LT(value.size(), f.width) << "cut in the dialog: " << GbkToUtf8(value);
        EXPECT_EQ(GbkToUtf8(value), source.at(Upper(std::string(f.key))));
    }
    // Translated: no caption left in English but the few that read the same in Chinese.
    for (const TextField& f : LanguageFields()) {
        const std::string value = GetPrivateProfileString(kLanguageSection, f.key, "", 4096, kChinese);
        EXPECT_TRUE(std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            << f.key << " = " << value;
    }
    EXPECT_EQ(lines.values.size(), LanguageFields().size()) << "a key the caption table does not read";
}

TEST(package_LanguageFile, EnglishHoldsTheBuiltInCaptions) {
    const IniLines lines = ParseLines(ReadAll(kEnglish));
    EXPECT_EQ(lines.sections, std::vector<std::string>{"[TEXT]"});
    EXPECT_EQ(lines.values.size(), LanguageFields().size());
    for (const TextField& f : LanguageFields()) {
        std::string_view def = f.default_text;
        while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
        EXPECT_EQ(GetPrivateProfileString(kLanguageSection, f.key, "\x01", 4096, kEnglish), def) << f.key;
    }
}

// The table loaded from the shipped file shows the file's captions, whole.
TEST(package_LanguageFile, LoadedTableShowsTheShippedCaptions) {
    TextTable table;
    LanguageFile file;
    ASSERT_TRUE(LoadTextTable(table, file, 2, ::testing::TempDir() + "lp_no_station/", LanguageDir() + "/.."));
    EXPECT_EQ(table.Utf8(TextId::S_PTZ_DELPRESET_BUT), "删除预置点");
    EXPECT_EQ(table.Utf8(TextId::S_MOTION_BRIGHT), "亮度:");
    EXPECT_EQ(table.Utf8(TextId::S_PTZ_NOTE2), "(请输入1到60或100到6000之间的整数)");
}

}  // namespace
}  // namespace lp
