// The fleet file of camsim: which cameras to simulate, where they live and what they say.
//
// {
//   "netns_prefix": "lpab12",              // optional: camera <id> lives in namespace "<prefix>-<id>"
//   "reply_spread_ms": 100,                // optional: every answer leaves a random 0..100 ms late
//   "pc": {"addresses": ["192.168.1.10/24", "192.168.1.11/24"]},   // the PC's addresses (netlab
//                                          // gives the PC namespace one interface per address)
//   "cameras": [{
//     "id": "c01",                         // 1-12 characters [A-Za-z0-9_], unique in the fleet
//     "netns": "...",                      // optional, overrides netns_prefix for this camera
//     "iface": "eth0",                     // optional, its interface inside the namespace
//     "ip": "192.168.1.57",                // required; "ip/prefix" is accepted, prefix default 24
//     "mac": "02:00:00:00:01:01",          // optional; duplicates are allowed (and intended)
//     "type": 81,                          // type code in SearchReply, default 81
//     "name": "IPCAM",                     // name in SearchReply, default "IPCAM"
//     "model_variant": 1,                  // value of ModelVariantReply (sent by type 89 only), default 0
//     "token": 123456,                     // IdentifyReply token; default: a hash of the id (never 0)
//     "user": "admin", "password": "",    // what CredentialCheck must carry to be accepted
//     "netparams": {"mask": "255.255.255.0", "gateway": "192.168.1.1", "dns": "192.168.1.1",
//                   "http_port": 80, "dhcp": 0, "command_port": 5505},   // all optional
//     "netparams_layout": "short"|"long",  // force the NetParamsReply layout; default: long exactly
//                                          // when the GetNetParams carried the token sub-header
//     "filter": 0,                         // filter byte of every reply, default 0
//     "faults": ["slow_reply", ...],       // see sim/discovery_responder.h
//     "reply_delay_ms": 1000,              // delay of "slow_reply"
//     "command": {...}                     // seeds of the command port
//   }]
// }
#pragma once

#include "sim/sim_camera.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace lp::sim {

struct Fleet {
    std::vector<std::string> pc_addresses;  // as written, "a.b.c.d" or "a.b.c.d/prefix"
    int reply_spread_ms = 0;
    std::vector<std::unique_ptr<SimCamera>> cameras;
};

// Parses and checks a fleet; on failure returns false with a one-line reason in error.
bool ParseFleet(const nlohmann::json& doc, Fleet& out, std::string& error);
bool LoadFleet(const std::string& path, Fleet& out, std::string& error);

// "a.b.c.d/24" -> "a.b.c.d"; text without a prefix is returned unchanged.
std::string AddressPart(const std::string& cidr);

}  // namespace lp::sim
