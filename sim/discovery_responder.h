// The multicast side of one simulated camera: joins 233.0.0.1:5250 on its interface, answers
// searches, identify requests, credential checks and network-parameter requests to the group from its
// own address, and really moves its address inside its namespace on SetNetParams.
//
// Faults (the camera's "faults" array):
//   "never_answers"   receives and logs, never sends and never changes anything
//   "answers_twice"   every reply is sent twice
//   "malformed_reply" SearchReply claims 1000 bytes in its length field and carries a 64-byte name
//                     without terminator; every other reply is cut to 4 bytes (inside the header)
//   "wrong_filter"    every reply carries a filter byte equal to neither 0 nor any third or fourth
//                     octet of the fleet's PC addresses
//   "slow_reply"      replies leave "reply_delay_ms" (default 1000) after the request arrived
//   "no_identify_reply"   never answers an IdentifyRequest
//   "rejects_credentials" answers every CredentialCheck with "rejected"
//   "ignores_set_netparams" logs SetNetParams (event with "ignored": true) and keeps its address
//
// Spread: with reply_spread_ms > 0 (the fleet's "reply_spread_ms"), each answer leaves after a further
// random 0..reply_spread_ms ms, drawn afresh for every request, as a line of real cameras answers.
//
// Log: every request received and every frame sent goes through LogFrame ("discovery", "rx"/"tx");
// replies of other cameras, which every camera hears on the shared segment, are not logged. Events:
// {"event":"set_netparams", "old_ip", "new_ip", "prefix", "moved"}, {"event":"mac_conflict_notice",
// "notice": 1|2}.
#pragma once

#include "discovery/messages.h"
#include "platform/socket.h"
#include "sim/sim_camera.h"

#include <cstdint>
#include <functional>
#include <random>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace lp::sim {

struct DiscoverySettings {
    uint16_t type = 81;
    std::string name = "IPCAM";
    uint32_t model_variant = 0;
    uint32_t token = 0;
    std::string user = "admin";
    std::string password;
    NetParams netparams;  // ip is kept equal to the camera's current address
    enum class Layout { Auto, Short, Long } layout = Layout::Auto;
    uint8_t filter = 0;
    bool never_answers = false;
    bool answers_twice = false;
    bool malformed_reply = false;
    bool no_identify_reply = false;
    bool rejects_credentials = false;
    bool ignores_set_netparams = false;
    int reply_delay_ms = 0;
    int reply_spread_ms = 0;
};

// Reads the camera's fleet entry; pc_addresses pick the filter byte of "wrong_filter".
DiscoverySettings ReadDiscoverySettings(const SimCamera& cam, const std::vector<std::string>& pc_addresses);

class DiscoveryResponder {
public:
    // Moves the camera's address inside its namespace; false when it could not.
    using AddressMover = std::function<bool(SimCamera& cam, const std::string& new_ip, int prefix)>;

    DiscoveryResponder(SimCamera& cam, DiscoverySettings settings, AddressMover mover = MoveAddressInNetns);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Creates the group socket; call on a thread inside the camera's namespace.
    bool Open(std::string& error);
    // Answers datagrams until stop is requested.
    void Serve(std::stop_token stop);

    // The replies to one received datagram, with content faults applied (filter, malformed); applies
    // its state changes. Timing and duplication faults are Serve's.
    std::vector<std::vector<uint8_t>> Handle(std::span<const uint8_t> bytes);

    // Default mover: flush the interface, add the new address, restore the multicast route.
    static bool MoveAddressInNetns(SimCamera& cam, const std::string& new_ip, int prefix);

private:
    bool AddressedToMe(const MulticastHeader& h) const;
    std::vector<uint8_t> Finish(std::vector<uint8_t> reply) const;
    void ApplyNetParams(const NetParams& p);
    // Waits ms or until stop; false when stopped.
    bool WaitMs(int ms);
    void Send(std::span<const uint8_t> bytes);

    SimCamera& cam_;
    DiscoverySettings s_;
    AddressMover mover_;
    Socket sock_;
    int wake_fd_ = -1;  // eventfd written when stop is requested
    std::minstd_rand spread_rng_;
};

}  // namespace lp::sim
