// The exit statuses lanprobe-cli documents: the manual page and --help carry the one table, every
// verb in it is described in the manual, and each verb's "bad arguments" status is what the
// program really returns.
#include "app/cli/cli_help.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace lp {
namespace {

// Path of the manual page's source in the source tree; the tests read it directly rather than an
// installed copy.
const std::string kManual = std::string(LP_SOURCE_DIR) + "/packaging/man/lanprobe-cli.1";
const std::string kCli = std::string(LP_BINARY_DIR) + "/app/lanprobe-cli";

// Reads the whole page into one string; a missing file gives an empty string, which makes Section
// return empty and the tests' ASSERT_FALSE stop them. Every roff "\-" becomes "-", so verbs and
// codes compare as plain text.
std::string Manual() {
    std::ifstream in(kManual);
    std::string s(std::istreambuf_iterator<char>(in), {});
    for (size_t at; (at = s.find("\\-")) != std::string::npos;) s.replace(at, 2, "-");
    return s;
}

// Returns the text from ".SH name" up to and including the newline before the next ".SH", or to
// the end of the page. For ".SH A\nx\n.SH B\n", from is 0 and to is 7, so the result is the 8
// characters ".SH A\nx\n". An absent heading gives an empty string.
std::string Section(const std::string& manual, const std::string& name) {
    const size_t from = manual.find(".SH " + name + "\n");
    if (from == std::string::npos) return {};
    const size_t to = manual.find("\n.SH ", from + 1);
    return manual.substr(from, to == std::string::npos ? std::string::npos : to + 1 - from);
}

// There is always at least one piece: an empty input gives one empty string, and adjacent
// separators give empty pieces. On the last piece end is npos, so substr takes the rest; "a; b"
// split on "; " gives "a" and "b".
std::vector<std::string> Split(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    for (size_t start = 0;;) {
        const size_t end = s.find(sep, start);
        out.emplace_back(s.substr(start, end - start));
        if (end == std::string_view::npos) return out;
        start = end + sep.size();
    }
}

// Table entries that begin with "(" are not verbs, so both verb tests skip them.
bool IsVerb(const std::string& v) { return v.front() != '('; }

// Each row of the program's table must appear in EXIT STATUS as ".TP", ".B verbs" and one line per
// code, with ".br" between the lines. Each code must also appear somewhere in --help.
TEST(package_CliManual, ExitStatusSectionIsTheProgramsTable) {
    const std::string exits = Section(Manual(), "EXIT STATUS");
    ASSERT_FALSE(exits.empty());
    std::ostringstream help;
    PrintHelpDetails(help);
    for (const VerbExitCodes& e : ExitCodeTable()) {
        std::string entry = ".TP\n.B " + std::string(e.verbs) + "\n";
        for (const std::string& code : Split(e.codes, "; ")) {
            entry += code + "\n.br\n";
            EXPECT_NE(help.str().find(code), std::string::npos) << "--help lacks: " << code;
        }
        // This drops ".br\n" but keeps the newline. Codes "0 ok; 2 bad arguments" then give
        // ".TP\n.B v\n0 ok\n.br\n2 bad arguments\n".
        entry.resize(entry.size() - 4);  // the last line break
        EXPECT_NE(exits.find(entry), std::string::npos) << "the manual's entry differs:\n" << entry;
    }
}

TEST(package_CliManual, EveryVerbIsDescribed) {
    const std::string commands = Section(Manual(), "COMMANDS");
    ASSERT_FALSE(commands.empty());
    for (const VerbExitCodes& e : ExitCodeTable())
        for (const std::string& verb : Split(e.verbs, ", ")) {
            if (!IsVerb(verb)) continue;
            const bool described = commands.find("\n.BI " + verb + " ") != std::string::npos ||
                                   commands.find("\n.B " + verb + "\n") != std::string::npos ||
                                   commands.find("\n\\fB" + verb + "\\fR") != std::string::npos;
            EXPECT_TRUE(described) << verb;
        }
}

// Each argument is wrapped in single quotes for the shell. Output is discarded and stdin is
// /dev/null, so a verb that reads input gets end of file. A child that did not exit normally gives
// -1, which matches no documented status.
int RunCli(const std::vector<std::string>& args) {
    std::string cmd = "'" + kCli + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    const int status = std::system((cmd + " >/dev/null 2>&1 </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Arguments every verb refuses before it touches the network.
const std::map<std::string, std::vector<std::string>> kBadArguments = {
    {"search", {"--bogus"}},      {"versions", {"--bogus"}},     {"cmd", {}},
    {"params", {}},               {"presets", {}},               {"ptz", {}},
    {"decode", {}},               {"play", {}},                  {"wall", {}},
    {"reboot", {}},               {"format-sd", {}},             {"alarm-voice", {}},
    {"sd-check", {"--bogus"}},    {"reassign-mac", {"--bogus"}}, {"netset", {}},
    {"reassign-ip", {"--bogus"}}, {"upgrade", {}},               {"upgrade-all", {"--bogus"}},
    {"apply-all", {}},
};

// Each verb is run with its refused arguments, and its exit status must equal the one its row
// documents.
TEST(package_CliManual, BadArgumentsGiveTheDocumentedStatus) {
    size_t verbs = 0;
    for (const VerbExitCodes& e : ExitCodeTable()) {
        int documented = -1;
        // The documented status comes from the code whose text starts with one digit and then "
        // bad arguments". For "2 bad arguments", find returns 1 and documented becomes 2.
        for (const std::string& code : Split(e.codes, "; "))
            if (code.find(" bad arguments") == 1) documented = code[0] - '0';
        for (const std::string& verb : Split(e.verbs, ", ")) {
            if (!IsVerb(verb)) continue;
            ++verbs;
            ASSERT_TRUE(kBadArguments.count(verb)) << verb;
            ASSERT_NE(documented, -1) << verb;
            std::vector<std::string> args{verb};
            args.insert(args.end(), kBadArguments.at(verb).begin(), kBadArguments.at(verb).end());
            EXPECT_EQ(RunCli(args), documented) << verb;
        }
    }
    // Each verb in the table was asserted to have an entry, so equal counts also mean the map
    // lists no verb outside the table, provided the table lists no verb twice.
    EXPECT_EQ(verbs, kBadArguments.size()) << "a verb without a row in the exit table";
    // With no verb or an unknown verb the program exits 2, and --help and --version exit 0.
    EXPECT_EQ(RunCli({}), 2);
    EXPECT_EQ(RunCli({"frobnicate"}), 2);
    EXPECT_EQ(RunCli({"--help"}), 0);
    EXPECT_EQ(RunCli({"--version"}), 0);
}

}  // namespace
}  // namespace lp
