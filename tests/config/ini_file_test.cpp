/*
 * Tests the INI reader and writer against real files in a temporary directory. Read cases write
 * raw bytes, then check the lookup rules, cutting and defaults. Write cases compare the exact
 * bytes left behind and read the value back. Other tests cover file creation with no leftover
 * files, symlinks and permissions, refused input that must leave the file untouched, and two
 * threads writing at once.
 */
#include "platform/ini_file.h"

#include "tests/config/temp_dir.h"

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace lp {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A read case: the file's raw bytes, the names looked up, and the buffer size, which limits the
// result to at most buffer - 1 bytes, as the expected values show.
struct ReadCase {
    const char* what;
    std::string file;
    std::string section;
    std::string key;
    size_t buffer;
    std::string expected;
};

// The default passed in is always "dflt", so any case that falls back to it shows up in the
// expected value.
TEST(config_IniRead, FollowsWindowsProfileRules) {
    // The two characters take two bytes each, so a cut at an odd byte count would split one of
    // them.
    const std::string zw = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
    const ReadCase cases[] = {
        {"case-insensitive names, CRLF", "[System]\r\nShowMode = 5 \r\n", "system", "SHOWMODE", 64, "5"},
        {"blanks around everything", "  [ system ]  \n\t key\t=\t two  words \t\n", "system", "key", 64, "two  words"},
        {"double quotes stripped", "[s]\nk=\"  padded  \"\n", "s", "k", 64, "  padded  "},
        {"single quotes stripped", "[s]\nk='x'\n", "s", "k", 64, "x"},
        {"mismatched quotes kept", "[s]\nk=\"x'\n", "s", "k", 64, "\"x'"},
        {"lone quote kept", "[s]\nk=\"\n", "s", "k", 64, "\""},
        {"empty value is not the default", "[s]\nk=\n", "s", "k", 64, ""},
        {"value keeps later '='", "[s]\nk=a=b\n", "s", "k", 64, "a=b"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", 64, "v"},
        {"last line without line break", "[s]\nk=v", "s", "k", 64, "v"},
        {"comment line is not an entry", "[s]\n;k=commented\nk=real\n", "s", "k", 64, "real"},
        {"only a comment", "[s]\n ; k=c\n", "s", "k", 64, "dflt"},
        {"line without '='", "[s]\nk\n", "s", "k", 64, "dflt"},
        {"missing section", "[t]\nk=v\n", "s", "k", 64, "dflt"},
        {"missing key", "[s]\nother=v\n", "s", "k", 64, "dflt"},
        {"key of another section", "[s]\na=1\n[t]\nk=t\n", "s", "k", 64, "dflt"},
        {"key outside sections is not in [s]", "k=outside\n[s]\nj=1\n", "s", "k", 64, "dflt"},
        {"key outside sections is in section \"\"", "k=outside\n[s]\nk=in\n", "", "k", 64, "outside"},
        {"first duplicate wins", "[s]\nk=1\nk=2\n[S]\nk=3\n", "s", "k", 64, "1"},
        {"second block of the same section", "[s]\na=1\n[t]\nk=t\n[S]\nk=2\n", "s", "k", 64, "2"},
        {"value ends at NUL", std::string("[s]\nk=ab\0cd\n", 12), "s", "k", 64, "ab"},
        {"cut to buffer - 1", "[s]\nk=abcdef\n", "s", "k", 4, "abc"},
        {"buffer of one", "[s]\nk=abcdef\n", "s", "k", 1, ""},
        {"buffer of zero", "[s]\nk=abcdef\n", "s", "k", 0, ""},
        {"cut before half a GBK character", "[s]\nk=a" + zw + "\n", "s", "k", 3, "a"},
        {"cut after a whole GBK character", "[s]\nk=a" + zw + "\n", "s", "k", 4, "a\xD6\xD0"},
        {"GBK key", "[s]\n" + zw + "=cn\n", "s", zw, 64, "cn"},
        // 0x41 and 0x61 are trail bytes here, not letters: no case folding inside a character.
        {"GBK trail bytes are not case-folded", "[s]\n\x81\x41=upper\n", "s", "\x81\x61", 64, "dflt"},
        {"default cut too", "[t]\n", "s", "k", 3, "df"},
    };
    // One file path is reused and overwritten for each case, so no case sees another's bytes.
    TempDir tmp;
    const std::string path = tmp.file("t.ini");
    for (const auto& c : cases) {
        WriteBytes(path, c.file);
        // A buffer of 3 also cuts the default: "dflt" becomes "df".
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "dflt", c.buffer, path), c.expected) << c.what;
    }
}

// A missing file, or a path naming a directory, yields the default. Trailing blanks of the default
// are dropped ("Saturation: " gives "Saturation:"), and the default is cut to buffer - 1 bytes
// like a read value.
TEST(config_IniRead, MissingFileAndDefaultTrailingBlanks) {
    TempDir tmp;
    EXPECT_EQ(GetPrivateProfileString("s", "k", "def", 64, tmp.file("absent.ini")), "def");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "Saturation: ", 64, tmp.file("absent.ini")), "Saturation:");
    EXPECT_EQ(GetPrivateProfileString("s", "k", "abcdef", 4, tmp.file("absent.ini")), "abc");
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 7, tmp.file("absent.ini")), 7);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "def", 64, tmp.dir()), "def");  // a directory, not a file
}

// Integers take an optional sign and leading digits and stop at the first other character. So
// "12abc" gives 12, "0x10" gives 0 and "abc" gives 0, while an empty value gives the default, 99.
// Quotes are stripped first ("\"8\"" gives 8), and values beyond int pin to INT_MAX or INT_MIN.
TEST(config_IniRead, IntegersParseLeadingDigits) {
    struct Case {
        std::string value;
        int expected;
    };
    const Case cases[] = {
        {"12", 12},          {" +7 ", 7},           {"-4", -4},     {"12abc", 12},
        {"abc", 0},          {"", 99},              {"0x10", 0},    {"\"8\"", 8},
        {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
    };
    TempDir tmp;
    const std::string path = tmp.file("t.ini");
    for (const auto& c : cases) {
        WriteBytes(path, "[s]\nk=" + c.value + "\n");
        EXPECT_EQ(GetPrivateProfileInt("s", "k", 99, path), c.expected) << "'" << c.value << "'";
    }
    EXPECT_EQ(GetPrivateProfileInt("s", "absent", 99, path), 99);
}

// A write case: the file before, the names and value written, and the exact bytes expected after.
struct WriteCase {
    const char* what;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    std::string after;
};

// Each case checks that only the affected line changes and that the value reads back unchanged.
TEST(config_IniWrite, ChangesOnlyWhatItMust) {
    // CRLF line ends, a comment before the first section, an indented comment, and a blank line
    // closing [system] before [other].
    const std::string station =
        "; station config\r\n[system]\r\nShowMode = 4\r\n  ; note\r\nautoip=1\r\n\r\n[other]\r\nx=1\r\n";
    // A replaced line is rewritten as key=value with no blanks but keeps the file's spelling of
    // the key. New lines follow the file's line-end style, and an empty file gets CRLF.
    const WriteCase cases[] = {
        {"replace in place, keep the file's key spelling", station, "SYSTEM", "showmode", "6",
         "; station config\r\n[system]\r\nShowMode=6\r\n  ; note\r\nautoip=1\r\n\r\n[other]\r\nx=1\r\n"},
        {"new key goes before the blank line ending the section", station, "system", "firstuse", "0",
         "; station config\r\n[system]\r\nShowMode = 4\r\n  ; note\r\nautoip=1\r\nfirstuse=0\r\n\r\n[other]\r\n"
         "x=1\r\n"},
        {"new key in an empty section", "[s]\n[t]\nx=1\n", "s", "k", "v", "[s]\nk=v\n[t]\nx=1\n"},
        {"new key after a last line without line break", "[s]\nk=v", "s", "n", "1", "[s]\nk=v\nn=1\n"},
        {"new section appended", "[a]\nx=1\n", "b", "k", "v", "[a]\nx=1\n\n[b]\nk=v\n"},
        {"new section after a file without final line break", "[a]\r\nx=1", "b", "k", "v",
         "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "s", "k", "2", "\xEF\xBB\xBF[s]\r\nk=2\r\n"},
        {"only the first duplicate changes", "[s]\nk=1\nk=2\n", "s", "k", "3", "[s]\nk=3\nk=2\n"},
        {"empty file", "", "system", "ippos", "30", "[system]\r\nippos=30\r\n"},
    };
    TempDir tmp;
    const std::string path = tmp.file("config.ini");
    // After each write the value is read back with a large buffer, so reader and writer agree on
    // every shape of file.
    for (const auto& c : cases) {
        WriteBytes(path, c.before);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.what;
        EXPECT_EQ(ReadBytes(path), c.after) << c.what;
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "", 256, path), c.value) << c.what;
    }
}

// A missing file is created with CRLF line ends. After two writes the directory must hold only
// config.ini, so no temporary or backup file is left behind.
TEST(config_IniWrite, CreatesTheFileAndLeavesNoTemporaries) {
    TempDir tmp;
    const std::string path = tmp.file("config.ini");
    ASSERT_TRUE(WritePrivateProfileString("system", "firstuse", "0", path));
    EXPECT_EQ(ReadBytes(path), "[system]\r\nfirstuse=0\r\n");
    ASSERT_TRUE(WritePrivateProfileString("system", "ippos", "31", path));
    EXPECT_EQ(ReadBytes(path), "[system]\r\nfirstuse=0\r\nippos=31\r\n");
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.dir())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "config.ini");
    }
    EXPECT_EQ(entries, 1u);
}

// Writing through a symlink must change the target's bytes, leave the link a link, and keep the
// target's 0600 permission bits.
TEST(config_IniWrite, KeepsModeAndSymlink) {
    TempDir tmp;
    const std::string real = tmp.file("real.ini");
    const std::string link = tmp.file("config.ini");
    WriteBytes(real, "[s]\nk=1\n");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    std::filesystem::create_symlink(real, link);
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "2", link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(real), "[s]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Refused input: a CR, LF or NUL in any part, a key containing '=' or starting with '[' or ';', a
// blank key, and a section that is empty or contains ']'. Every refusal must leave the file byte
// for byte as before. A missing directory, or a directory as the path, must also fail.
TEST(config_IniWrite, RefusesWhatWouldBreakTheFile) {
    struct Case {
        std::string section, key, value;
    };
    const Case cases[] = {
        {"s", "k", "two\nlines"},  {"s", "k", "cr\r"},       {"s", "k", std::string("nul\0", 4)},
        {"s", "a=b", "v"},         {"s", "[k", "v"},         {"s", ";k", "v"},
        {"s", "", "v"},            {"s", "  ", "v"},         {"a]b", "k", "v"},
        {"", "k", "v"},            {"s\n[t", "k", "v"},      {"s", "k\nx", "v"},
    };
    TempDir tmp;
    const std::string path = tmp.file("config.ini");
    const std::string before = "[s]\r\nk=1\r\n";
    WriteBytes(path, before);
    for (const auto& c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.key << " / " << c.value;
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", tmp.file("no/such/dir/config.ini")));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", tmp.dir()));
}

// Two threads each write their own key 40 times, and the final values must both be 40. A write
// based on a stale read of the file would lose the other thread's key. The return values are not
// checked here.
TEST(config_IniWrite, ConcurrentWritersLoseNoUpdate) {
    TempDir tmp;
    const std::string path = tmp.file("config.ini");
    constexpr int kRounds = 40;
    auto writer = [&](const char* key) {
        for (int i = 1; i <= kRounds; ++i) WritePrivateProfileString("system", key, std::to_string(i), path);
    };
    std::thread a(writer, "firstuse");
    std::thread b(writer, "ippos");
    a.join();
    b.join();
    EXPECT_EQ(GetPrivateProfileInt("system", "firstuse", 0, path), kRounds);
    EXPECT_EQ(GetPrivateProfileInt("system", "ippos", 0, path), kRounds);
}

}  // namespace
}  // namespace lp
