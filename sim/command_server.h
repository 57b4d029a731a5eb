// The command port (TCP 5505) of one simulated camera: answers every catalogue command from the
// camera's parameter store, seeded by the "command" object of its fleet-file entry.
#pragma once

#include "sim/sim_camera.h"

#include <memory>

namespace lp::sim {

class CommandServer {
public:
    virtual ~CommandServer() = default;
};

// Listens inside the camera's namespace on any address (or on cam.ip when it has no namespace),
// port spec["command_port"] (default 5505). Null when the port cannot be opened.
std::unique_ptr<CommandServer> StartCommandServer(SimCamera& cam);

}  // namespace lp::sim
