/*
 * Turns a camera's "stream" settings into two checked stream configurations and produces an
 * endless, time-ordered series of media packets for one of them. ReadStreamSettings resolves each
 * clip path, takes width and height from the clip name unless given, and throws on out-of-range
 * values. PacketSource cuts its clip file into access units once, in a process-wide cache that
 * every source of the same path shares. Next then interleaves the looped video with a generated
 * tone, picking whichever track is behind in time. Each packet is an encoded media header followed
 * by its payload, stamped in milliseconds from a running index.
 */
#include "sim/stream_source.h"

#include "media/codec/annexb.h"
#include "media/stream/stream_wire.h"
#include "media/codec/voice_decode.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <stdexcept>

namespace lp::sim {

namespace {

constexpr int kAudioRate = 8000;
constexpr int kPlainAudioMs = 40;              // 320 samples per plain payload
constexpr int kVoiceSamplesPerFrame = 160;
constexpr int kVoiceAudioMs = 6 * kVoiceSamplesPerFrame * 1000 / kAudioRate;  // 120 ms
constexpr uint8_t kAudioKind = 1;

std::string FixtureDir() {
    // An LP_SOURCE_DIR in the environment wins over the directory fixed at build time.
    if (const char* s = std::getenv("LP_SOURCE_DIR")) return std::string(s) + "/tests/fixtures/media";
    return LP_FIXTURE_MEDIA_DIR;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The first "_<width>x<height>." in a clip's name, e.g. "clip_704x576.h264".
std::optional<std::pair<int, int>> SizeInName(const std::string& name) {
    // Reads a run of decimal digits from i and leaves i past them. The value saturates at 2^31
    // while reading and is then clamped to INT_MAX, so a huge number fails the later range check
    // instead of overflowing. Returns false when no digit was read.
    auto digits = [&](size_t& i, int& out) {
        const size_t start = i;
        long long v = 0;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
            v = std::min(v * 10 + (name[i] - '0'), 1LL << 31);
            ++i;
        }
        out = static_cast<int>(std::min(v, static_cast<long long>(INT_MAX)));
        return i > start;
    };
    // Tries each underscore in turn: for "a_b_12x34.h264" the first underscore fails at 'b' and
    // the second yields (12, 34). A match needs digits, 'x', digits and then a dot; anything else
    // moves on to the next underscore.
    for (size_t at = name.find('_'); at != std::string::npos; at = name.find('_', at + 1)) {
        size_t i = at + 1;
        int w = 0, h = 0;
        if (!digits(i, w) || i >= name.size() || name[i] != 'x') continue;
        ++i;
        if (!digits(i, h) || i >= name.size() || name[i] != '.') continue;
        return std::pair{w, h};
    }
    return std::nullopt;
}

StreamConfig ReadStream(const nlohmann::json& j, const std::string& defaultClip, const std::string& dir) {
    StreamConfig c;
    std::string clip = j.value("clip", defaultClip);
    // Only a leading '/' counts as absolute; any other name is joined to the clip directory.
    c.clip = (!clip.empty() && clip[0] == '/') ? clip : dir + "/" + clip;
    // The suffix is checked on the name as given, so a ".hevc" clip gets codec 4 unless "codec" is
    // set.
    const bool h265 = EndsWith(clip, ".h265") || EndsWith(clip, ".hevc");
    if (auto size = SizeInName(clip)) {
        c.width = size->first;
        c.height = size->second;
    }
    // Explicit keys override the size from the name. With neither, width and height stay 0 and the
    // check below throws.
    c.width = j.value("width", c.width);
    c.height = j.value("height", c.height);
    c.codec = j.value("codec", h265 ? 4 : 0);
    c.fps = j.value("fps", 25);
    if (c.width <= 0 || c.width > 0xFFFF || c.height <= 0 || c.height > 0xFFFF)
        throw std::invalid_argument("stream clip " + clip + ": width/height missing or out of range");
    if (c.fps < 1 || c.fps > 200) throw std::invalid_argument("stream fps must be 1 ... 200");
    if (c.codec < 0 || c.codec > 255) throw std::invalid_argument("stream codec must be a byte");
    return c;
}

}  // namespace

StreamSettings ReadStreamSettings(const nlohmann::json& cameraEntry) {
    const nlohmann::json s = cameraEntry.value("stream", nlohmann::json::object());
    const std::string dir = s.value("clip_dir", FixtureDir());
    StreamSettings out;
    // Main takes index 0 and sub index 1, each with its own default clip, both resolved against
    // the same clip_dir.
    out.streams[0] = ReadStream(s.value("main", nlohmann::json::object()), "cam_1280x720.h264", dir);
    out.streams[1] = ReadStream(s.value("sub", nlohmann::json::object()), "cam_704x576.h264", dir);
    const nlohmann::json a = s.value("audio", nlohmann::json::object());
    out.audio = a.value("enabled", true);
    out.audioFormat = a.value("format", 63);
    out.audioCodec = a.value("codec", 0);
    out.stopAfterMs = s.value("stop_after_ms", 2000);
    out.faultAfter = s.value("fault_after", 10);
    // A burst of 0 or less becomes 1, so each write carries at least one packet.
    out.burst = std::max(1, s.value("burst", 4));
    return out;
}

uint8_t LinearToALaw(int16_t sample) {
    static const int seg_end[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int pcm = sample >> 3;
    uint8_t mask = 0xD5;
    if (pcm < 0) {
        mask = 0x55;
        pcm = -pcm - 1;
    }
    int seg = 0;
    while (seg < 8 && pcm > seg_end[seg]) ++seg;
    // A value beyond the last segment end returns a fixed code for its sign instead of reading
    // past the table.
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    int aval = seg << 4;
    aval |= (seg < 2) ? (pcm >> 1) & 0x0F : (pcm >> seg) & 0x0F;
    return static_cast<uint8_t>(aval ^ mask);
}

uint8_t LinearToMuLaw(int16_t sample) {
    static const int seg_end[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int pcm = sample >> 2;
    uint8_t mask = 0xFF;
    if (pcm < 0) {
        pcm = -pcm;
        mask = 0x7F;
    }
    // The magnitude is clipped before the bias is added: 8159 plus 33 gives 8192, which lies past
    // the last segment end and takes the fixed code below.
    if (pcm > 8159) pcm = 8159;
    pcm += 0x84 >> 2;
    int seg = 0;
    while (seg < 8 && pcm > seg_end[seg]) ++seg;
    if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
    return static_cast<uint8_t>(((seg << 4) | ((pcm >> (seg + 1)) & 0x0F)) ^ mask);
}

// The access units of one clip file (parameter sets kept with the picture that follows them),
// shared by every camera that plays it.
struct PacketSource::Clip {
    std::vector<std::vector<uint8_t>> units;
};

PacketSource::PacketSource(const StreamConfig& stream, const StreamSettings& settings)
    : stream_(stream), settings_(settings) {
    // The cache and its mutex are shared by every PacketSource in the process. The lock is held
    // through the file read, so cameras that start together on one clip read and cut it once.
    static std::mutex mu;
    static std::map<std::string, std::shared_ptr<const Clip>> cache;
    std::lock_guard lock(mu);
    // operator[] inserts an empty slot for a new path, which the block below fills.
    std::shared_ptr<const Clip>& slot = cache[stream.clip];
    if (!slot) {
        std::ifstream in(stream.clip, std::ios::binary);
        // An unreadable file yields no bytes and therefore no units.
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto clip = std::make_shared<Clip>();
        const bool h265 = EndsWith(stream.clip, ".h265") || EndsWith(stream.clip, ".hevc");
        AccessUnitCutter cut(data, h265 ? VideoCodec::H265 : VideoCodec::H264);
        std::vector<uint8_t> pending;
        for (auto u = cut.Next(); !u.empty(); u = cut.Next()) {
            pending.insert(pending.end(), u.begin(), u.end());
            // Units without a picture, such as parameter sets, build up in pending and are stored
            // with the next picture. Units after the last picture are dropped.
            if (cut.LastHadPicture()) {
                clip->units.push_back(std::move(pending));
                pending.clear();
            }
        }
        // A clip without a picture leaves the slot empty: clip_ is null, ok() is false, and the
        // next source for this path reads the file again.
        if (!clip->units.empty()) slot = std::move(clip);
    }
    clip_ = slot;
}

MediaPacket PacketSource::Next() {
    // Both clocks are derived from their index. At 25 fps, video frame 3 is at 120 ms, while plain
    // audio packet 2 is at 80 ms and so goes next. On a tie, including the very first call, video
    // goes first.
    const uint64_t videoMs = videoIndex_ * 1000 / static_cast<uint64_t>(stream_.fps);
    const uint64_t audioMs = audioIndex_ * (settings_.audioFormat == 63 ? kPlainAudioMs : kVoiceAudioMs);
    if (settings_.audio && audioMs < videoMs) return NextAudio();
    return NextVideo();
}

MediaPacket PacketSource::NextVideo() {
    // The modulo loops the clip while the index, and with it the time stamp, keeps rising. Callers
    // need ok() first, so that the clip holds at least one unit.
    const auto& unit = clip_->units[videoIndex_ % clip_->units.size()];
    MediaPacket p;
    p.timestamp = static_cast<uint32_t>(videoIndex_ * 1000 / static_cast<uint64_t>(stream_.fps));
    ++videoIndex_;
    // Kind 0 marks video, and the length is exactly the unit's byte count.
    MediaPacketHeader h{0, p.timestamp, static_cast<uint32_t>(unit.size())};
    const auto head = EncodeMediaHeader(h);
    p.bytes.reserve(head.size() + unit.size());
    p.bytes.insert(p.bytes.end(), head.begin(), head.end());
    p.bytes.insert(p.bytes.end(), unit.begin(), unit.end());
    return p;
}

MediaPacket PacketSource::NextAudio() {
    const bool plain = settings_.audioFormat == 63;
    MediaPacket p;
    p.timestamp = static_cast<uint32_t>(audioIndex_ * (plain ? kPlainAudioMs : kVoiceAudioMs));
    ++audioIndex_;
    // A 500 Hz tone at a quarter of full scale.
    auto sample = [this] {
        // sampleIndex_ runs on across packets, so the tone carries on from one payload to the next
        // without a jump.
        const double t = static_cast<double>(sampleIndex_++) / kAudioRate;
        return static_cast<int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 500.0 * t));
    };
    auto encode = [this](int16_t v) {
        // Only plain payloads honour codec 2 (µ-law); the voice frames below always use A-law.
        return (settings_.audioFormat == 63 && settings_.audioCodec == 2) ? LinearToMuLaw(v) : LinearToALaw(v);
    };
    std::vector<uint8_t> payload;
    if (plain) {
        // 8000 * 40 / 1000 = 320 one-byte samples per plain payload.
        for (int i = 0; i < kAudioRate * kPlainAudioMs / 1000; ++i) payload.push_back(encode(sample()));
    } else {
        // The buffer starts zeroed, so any byte of a frame slot that is not written below stays 0.
        payload.assign(kVoiceFrameSpacing * kVoiceFramesPerPayload, 0);
        for (size_t f = 0; f < kVoiceFramesPerPayload; ++f) {
            uint8_t* frame = payload.data() + f * kVoiceFrameSpacing;
            frame[0] = 0x00;
            frame[1] = 0x01;  // marker: bit 8 set, bit 9 clear
            // 160 / 2 = 80.
            frame[2] = kVoiceSamplesPerFrame / 2;
            for (int i = 0; i < kVoiceSamplesPerFrame; ++i) frame[kVoiceHeaderBytes + i] = LinearToALaw(sample());
        }
    }
    // The length counts the payload only, not the header.
    MediaPacketHeader h{kAudioKind, p.timestamp, static_cast<uint32_t>(payload.size())};
    const auto head = EncodeMediaHeader(h);
    p.bytes.assign(head.begin(), head.end());
    p.bytes.insert(p.bytes.end(), payload.begin(), payload.end());
    return p;
}

}  // namespace lp::sim
