// Annex-B elementary stream helpers: finding start codes and cutting a byte run into access
// units (one coded picture each with its parameter sets and SEI). The decoders feed libavcodec
// one access unit per packet, so a camera unit that carries several pictures still yields
// every picture, and the command-line tool walks captured files with the same cutter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lp {

enum class VideoCodec { H264, H265 };

// Offset of the next 00 00 01 at or after `from`, or data.size() when there is none.
size_t FindStartCode(std::span<const uint8_t> data, size_t from);

// Walks the access units of a byte run in order. Bytes before the first start code stay with the
// first unit; a run without any start code is one unit. Every byte belongs to exactly one unit.
class AccessUnitCutter {
public:
    AccessUnitCutter(std::span<const uint8_t> data, VideoCodec codec) : data_(data), codec_(codec) {}
    // Next unit, or an empty span at the end.
    std::span<const uint8_t> Next();
    // Whether the unit Next returned last holds a slice of a picture.
    bool LastHadPicture() const { return lastHadPicture_; }

private:
    std::span<const uint8_t> data_;
    VideoCodec codec_;
    size_t pos_ = 0;
    bool lastHadPicture_ = false;
};

}  // namespace lp
