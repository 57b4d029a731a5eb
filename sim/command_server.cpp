#include "sim/command_server.h"

namespace lp::sim {

// Placeholder until the command port is simulated.
std::unique_ptr<CommandServer> StartCommandServer(SimCamera&) { return nullptr; }

}  // namespace lp::sim
