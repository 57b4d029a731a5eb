/*
 * Reports that the cmd subcommand is not available and returns exit code 2.
 */
#include "command/cli_cmd.h"

namespace lp {

int RunCmdCli(const std::vector<std::string>&, bool, std::ostream&, std::ostream& err) {
    err << "cmd: not available yet\n";
    return 2;
}

}  // namespace lp
