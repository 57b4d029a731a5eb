// The media a simulated camera streams: the access units of a fixture clip, looped, stamped at the
// stream's frame rate, interleaved with G.711 audio (plain payloads every 40 ms, or six voice frames
// every 120 ms), in time-stamp order. The stream settings come from the camera's fleet-file entry.
//
// Fleet-file keys (all optional), in the camera's entry:
//   "stream": {
//     "main": {"clip": "cam_1280x720.h264", "width": 1280, "height": 720, "codec": 0, "fps": 25},
//     "sub":  {"clip": "cam_704x576.h264",  ...},
//         clip: a file name in "clip_dir" or an absolute path; width and height default to the
//         "_WxH." part of the clip's name; codec is the video codec byte of the stream information
//         (default 4 for .h265/.hevc clips, else 0)
//     "audio": {"enabled": true, "format": 63, "codec": 0},
//         format 63: plain G.711 (codec 2 = µ-law, else A-law); any other value: voice frames
//     "clip_dir": "...",          default: the project's tests/fixtures/media
//     "stop_after_ms": 2000,      "stream_stop" / "stream_silent": the camera closes the stream / goes
//                                 silent after this long
//     "fault_after": 10,          packets sent before "stream_oversize" / "stream_lying_length" strike
//     "burst": 4                  "stream_burst": packets per write
//   }
#pragma once

#include "sim/sim_camera.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lp::sim {

struct StreamConfig {
    std::string clip;  // resolved path
    int width = 0, height = 0, codec = 0, fps = 25;
};

struct StreamSettings {
    StreamConfig streams[2];  // 0 main, 1 sub
    bool audio = true;
    int audioFormat = 63;
    int audioCodec = 0;
    int stopAfterMs = 2000;
    int faultAfter = 10;
    int burst = 4;
};

// Reads the camera's "stream" object; throws std::exception on malformed values.
StreamSettings ReadStreamSettings(const nlohmann::json& cameraEntry);

// G.711 compression of one 16-bit sample (ITU-T G.711, the inverse of the tool's expansion).
uint8_t LinearToALaw(int16_t sample);
uint8_t LinearToMuLaw(int16_t sample);

struct MediaPacket {
    uint32_t timestamp = 0;         // ms from the stream's start
    std::vector<uint8_t> bytes;     // 18-byte header + payload
};

class PacketSource {
public:
    // ok() is false when the clip cannot be read or holds no picture.
    PacketSource(const StreamConfig& stream, const StreamSettings& settings);
    bool ok() const { return clip_ != nullptr; }
    // The next packet in time-stamp order (endless: the clip loops).
    MediaPacket Next();

private:
    struct Clip;
    MediaPacket NextVideo();
    MediaPacket NextAudio();

    std::shared_ptr<const Clip> clip_;
    StreamConfig stream_;
    StreamSettings settings_;
    uint64_t videoIndex_ = 0;
    uint64_t audioIndex_ = 0;
    uint64_t sampleIndex_ = 0;
};

}  // namespace lp::sim
