#include "sim/mac_change.h"

namespace lp::sim {

void ChangeInterfaceMac(SimCamera& cam, const std::string& mac) {
    int rc = 0;
    if (!cam.netns.empty()) {
        // arp_notify makes the kernel send a gratuitous ARP when the address changes.
        cam.RunInNetns("sysctl -qw 'net.ipv4.conf." + cam.iface + ".arp_notify=1'");
        rc = cam.RunInNetns("ip link set dev '" + cam.iface + "' address '" + mac + "'");
    }
    if (rc == 0) {
        std::lock_guard lock(cam.mu);
        cam.mac = mac;
    }
    cam.LogEvent({{"event", "mac_changed"}, {"mac", mac}, {"rc", rc}});
}

}  // namespace lp::sim
