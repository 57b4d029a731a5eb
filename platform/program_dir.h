// Where the program lives: config.ini, IpCamlanguage/ and UpgradePackage/ sit beside the executable.
#pragma once

#include <string>

namespace lp {

// Directory of the running executable, ending in "/"; empty when it cannot be determined.
std::string ProgramDirectory();

// `dir` with a "/" appended when it is not empty and does not already end in one.
std::string WithTrailingSlash(std::string dir);

}  // namespace lp
