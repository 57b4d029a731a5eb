// lanprobe-cli: the headless front end over the same core as the window.
#include "command/cli_cmd.h"
#include "media/cli_decode.h"

#include <iostream>
#include <string>
#include <vector>

// Removes --json wherever it appears, then dispatches on the first remaining word to cmd or
// decode, passing on the rest. decode does not receive the JSON flag. Anything else prints the
// usage line and exits 2.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool json = false;
    std::vector<std::string> rest;
    for (auto& a : args) {
        if (a == "--json") json = true;
        else rest.push_back(a);
    }
    if (!rest.empty() && rest[0] == "cmd")
        return lp::RunCmdCli({rest.begin() + 1, rest.end()}, json, std::cout, std::cerr);
    if (!rest.empty() && rest[0] == "decode")
        return lp::RunDecodeCli({rest.begin() + 1, rest.end()}, std::cout, std::cerr);
    std::cerr << "usage: lanprobe-cli [--home DIR] [--yes] [--json] search|cmd ...\n";
    return 2;
}
