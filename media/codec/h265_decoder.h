// CH265Decode: H.265 access units -> packed YUY2 pictures. libavcodec's HEVC decoder does the
// decoding; H265InitParams is the parameter block this decoder has always been configured with,
// and the fields that mean something to libavcodec are mapped onto its options (see Init).
#pragma once

#include "media/codec/av_video_decoder.h"
#include "media/codec/decoder.h"

#include <cstdint>

namespace lp {

using H265AllocFn = void* (*)(int32_t channel, uint32_t size);
using H265ReleaseFn = void (*)(int32_t channel, void* block);
using H265LogFn = void (*)(int32_t channel, const char* text);

// Fourteen fields in this order.
struct H265InitParams {
    int32_t channel = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t field4 = 3;        // carried as given; no libavcodec counterpart
    int32_t maxVps = 16;       // HEVC limits on parameter sets; libavcodec
    int32_t maxSps = 16;       //   already enforces exactly these
    int32_t maxPps = 64;
    int32_t field8 = 8;        // carried as given; no libavcodec counterpart
    int32_t largePicture = 0;  // 1 from 3840 x 2160 pixels up
    int32_t reserved10 = 0;
    int32_t reserved11 = 0;
    H265AllocFn alloc = nullptr;      // heap block for a channel
    H265ReleaseFn release = nullptr;  // frees such a block
    H265LogFn log = nullptr;          // discards every message
};

inline constexpr int64_t kH265LargePicturePixels = 3840LL * 2160;  // 8,294,400

// The block for a stream of width x height, with heap and silent-log callbacks.
H265InitParams MakeH265InitParams(int width, int height);

class CH265Decode : public CDecoder {
public:
    CH265Decode() = default;
    ~CH265Decode() override = default;

    // Fills H265InitParams and opens the decoder: largePicture = 1 lets libavcodec decode with
    // slice threads (a 4K picture is too slow for one core; slice threads add no delay), every
    // other size decodes on the calling thread; `log` maps to a silenced codec context. Opening
    // and closing hold the open lock like the H.264 decoder, since both are libavcodec contexts.
    bool Init(int width, int height) override;
    int Decode(const uint8_t* data, size_t length, const uint8_t*& picture) override;
    int DecodePlanar(const uint8_t* data, size_t length, const PlanarPicture*& picture) override;
    // 0: same size (nothing done) or re-created for the new size; -1: could not re-create.
    int Reset(int width, int height) override;

    const H265InitParams& Params() const { return params_; }
    const AvVideoDecoder& Session() const { return session_; }

private:
    H265InitParams params_;
    AvVideoDecoder session_;
};

}  // namespace lp
