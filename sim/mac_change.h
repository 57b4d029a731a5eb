// AssignMac on a simulated camera: its interface takes the new address inside its namespace and
// announces it with a gratuitous ARP, so the PC's neighbour table (and the next search) sees it.
#pragma once

#include "sim/sim_camera.h"

#include <string>

namespace lp::sim {

// Changes cam's interface MAC (only inside a namespace of its own; on the host it is just recorded),
// updates cam.mac when that worked, and logs {"event":"mac_changed","mac","rc"}.
void ChangeInterfaceMac(SimCamera& cam, const std::string& mac);

}  // namespace lp::sim
