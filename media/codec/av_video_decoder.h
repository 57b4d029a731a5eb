// One libavcodec video decoding session that turns Annex-B access units into packed YUY2
// pictures of a fixed size. Both CNew264DecodeEx and CH265Decode are built on it.
#pragma once

#include "media/codec/annexb.h"
#include "media/codec/decoder_lock.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace lp {

struct AvDecoderOptions {
    VideoCodec codec = VideoCodec::H264;
    int width = 0;
    int height = 0;
    // 1 = decode on the calling thread only. 0 = libavcodec picks a count (slice threads only,
    // so no frames of delay are added).
    int threadCount = 1;
    // Opening and closing are done holding this lock when it is set.
    DecoderOpenLock* lock = nullptr;
};

// Largest picture the decoders accept (8K); keeps buffer sizes far from integer overflow.
inline constexpr int kMaxPictureSide = 8192;

class AvVideoDecoder {
public:
    AvVideoDecoder() = default;
    ~AvVideoDecoder();
    AvVideoDecoder(const AvVideoDecoder&) = delete;
    AvVideoDecoder& operator=(const AvVideoDecoder&) = delete;

    // Opens the codec and allocates the output picture. False leaves the session closed.
    bool Open(const AvDecoderOptions& options);
    void Close();
    bool IsOpen() const { return ctx_ != nullptr; }

    // Decodes one unit (possibly several access units). Returns 1 when every access unit was
    // accepted, -1 when libavcodec reported an error (the rest of the unit is dropped; the session
    // stays usable) or a picture needed error concealment (it is shown all the same). `picture` is set to
    // the output buffer only when a frame came out, and then holds the last frame produced.
    int Decode(std::span<const uint8_t> unit, const uint8_t*& picture);

    const uint8_t* Output() const { return out_; }
    int Width() const { return opts_.width; }
    int Height() const { return opts_.height; }
    int OutputStride() const { return opts_.width * 2; }
    // libavcodec's own thread count after opening (for tests and diagnostics).
    int ActiveThreadCount() const;

private:
    bool PackFrame(const AVFrame& frame);
    int Drain(const uint8_t*& picture);

    AvDecoderOptions opts_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* pkt_ = nullptr;
    uint8_t* out_ = nullptr;  // width * height * 2, av_malloc'd (aligned for SIMD)
    bool concealed_ = false;  // a picture of the current unit needed error concealment
};

}  // namespace lp
