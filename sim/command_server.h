// The command port (TCP 5505) of one simulated camera: answers every catalogue command from the
// camera's parameter store, seeded by the "command" object of its fleet-file entry.
//
// Fleet-file keys read here (all optional):
//   "command_port": 5505
//   "command": {
//     seeds, one per get command, named after it without "Get", in the JSON form that
//     `lanprobe-cli --json cmd` prints (single values and texts may be given bare):
//       "Version": "v00.00.08.16", "Colour": {"brightness": 0, ...}, "Mirror": 0,
//       "Stream": [{"frame_rate": 25, "bit_rate": 4096}, {"frame_rate": 25, "bit_rate": 1024}],
//       "MainResolutions": {"candidates": [22, 21, null, null], "current": 22}, "SubResolutions": ...,
//       "VideoCodec": 2, "AudioCodec": {"codec": 0}, "Title": "IPCAM", "Presets": {"names": ["1", "2"]},
//       "CruiseTime": "5", "SdInfo": {"first_mb": 30436, "second_mb": 30436}, "Ntp": {...}, ...
//     behaviour:
//       "reboot_ms": 1500          how long the port stays closed after Reboot
//       "restart_on_change": false resolution / codec / audio sets reboot the camera as well
//       "slow_ms": 1000            delay of every answer under the "cmd_slow" fault
//       "alarm_voice": 1
//       "format_ms": 3000          how long FormatSd takes (sim/sd_card.h)
//   }
//   "faults": command-port faults:
//     "cmd_silent"          accept and read every frame, never answer
//     "cmd_silent_after_version" answer GetVersion, then never answer again
//     "cmd_bad_length"      answers carry a length field of 3 (below the header size)
//     "cmd_huge_length"     answers claim 65535 bytes but carry only the real payload
//     "cmd_close_mid_reply" send the header and half the payload, then close the connection
//     "cmd_slow"            wait slow_ms before every answer
//     "cmd_split"           send every answer one byte at a time
//     "cmd_refuse"          never open the port
//     "sd_silent"           accept GetSdInfo and never answer it (sim/sd_card.h)
//
// Every received frame is logged (service "command", dir "rx") with its bytes; answers as "tx";
// Reboot, AssignMac, FormatSd, SetAlarmVoice and PTZ actions are logged as events.
#pragma once

#include "platform/socket.h"
#include "sim/sim_camera.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace lp::sim {

class CommandServer {
public:
    virtual ~CommandServer() = default;
    // Port the server listens on (useful when the fleet file asks for port 0).
    virtual uint16_t port() const = 0;
    // Current value of one get, as `lanprobe-cli --json cmd` would show it.
    virtual nlohmann::json Value(const std::string& get_name, uint16_t index = 0) const = 0;
};

// Listens inside the camera's namespace on any address (or on cam.ip when it has no namespace),
// port entry["command_port"] (default 5505). Null when the port cannot be opened.
std::unique_ptr<CommandServer> StartCommandServer(SimCamera& cam);

// Protocols that share the port but do not follow the frame rules (the firmware upload) take over a
// connection when a frame starts with their code: the handler gets the socket and the bytes read so
// far, and runs on a thread of its own that the server joins when it stops.
using CommandTakeover =
    std::function<void(SimCamera& cam, Socket conn, std::vector<uint8_t> pending, std::stop_token stop)>;
void SetCommandTakeover(uint8_t code, CommandTakeover handler);

}  // namespace lp::sim
