// The stream side of a simulated camera: the login frame on the command port (taken over from the
// command server by its first byte, code 0) and the media stream on the next port: a 12-byte request
// naming the stream, the 32-byte stream information, then media packets paced by their time stamps.
// Settings and their fleet-file keys: sim/stream_source.h.
//
// Faults (the camera's "faults" array):
//   "stream_reject_login"   the login reply carries 0 in byte 8 (as does a user or password other than
//                           the camera's "user" / "password", default "admin" / "")
//   "stream_login_close"    the control connection is closed without a reply
//   "stream_login_silent"   the login is taken and never answered (the connection stays open)
//   "stream_stop"           the stream connection is closed after stop_after_ms
//   "stream_silent"         no more packets after stop_after_ms; the connection stays open
//   "stream_oversize"       after fault_after packets: a video packet of 1 MiB + 1 KiB
//   "stream_lying_length"   after fault_after packets: one packet whose length claims 5000 bytes
//                           more than it carries
//   "stream_burst"          burst packets are sent in one write
// Events logged (service "stream"): login (user, accepted), stream_request (index), stream_end (why).
#pragma once

#include "sim/sim_camera.h"

#include <cstdint>
#include <memory>

namespace lp::sim {

class CommandServer;

class StreamServer {
public:
    virtual ~StreamServer() = default;
    virtual uint16_t port() const = 0;
};

// Registers the login takeover (once per process) and listens on the command port + 1 of `command`
// (5506 without a command server). Null when the stream settings are unusable or the port cannot
// be opened (the reason is logged as an event).
std::unique_ptr<StreamServer> StartStreamServer(SimCamera& cam, const CommandServer* command);

}  // namespace lp::sim
