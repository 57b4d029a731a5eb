// One libavcodec video decoding session that turns Annex-B access units into packed YUY2
// pictures of a fixed size. Both CNew264DecodeEx and CH265Decode are built on it.
#pragma once

#include "media/codec/annexb.h"
#include "media/codec/decoder.h"
#include "media/codec/decoder_lock.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct AVBufferRef;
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
    // Same, without packing: `picture` points at the last frame's planes (kept until the next
    // decode), at the size the stream carries.
    int DecodePlanar(std::span<const uint8_t> unit, const PlanarPicture*& picture);

    const uint8_t* Output() const { return out_; }  // null before the first packed picture
    int Width() const { return opts_.width; }
    int Height() const { return opts_.height; }
    int OutputStride() const { return opts_.width * 2; }
    // libavcodec's own thread count after opening (for tests and diagnostics).
    int ActiveThreadCount() const;

private:
    bool PackFrame(const AVFrame& frame);
    // Takes every frame libavcodec has ready: packed into out_ (planar null) or kept in shown_.
    int Drain(const uint8_t*& picture, const PlanarPicture** planar);
    bool KeepPlanar();
    int Feed(std::span<const uint8_t> unit, const uint8_t*& picture, const PlanarPicture** planar);
    // Points pkt_ at a padded copy of `au`; false when no buffer can be had.
    bool Stage(std::span<const uint8_t> au);

    AvDecoderOptions opts_;
    AVCodecContext* ctx_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* pkt_ = nullptr;
    // The padded buffer each access unit is copied into, reused while libavcodec holds no reference
    // to it (a packet that is not reference-counted would make libavcodec allocate a copy per unit).
    AVBufferRef* unit_buf_ = nullptr;
    // width * height * 2, av_malloc'd (aligned for SIMD) with the first packed picture: a session
    // that only ever decodes planar (the wall) never holds the announced size's buffer.
    uint8_t* out_ = nullptr;
    AVFrame* shown_ = nullptr;  // the last planar picture's frame
    PlanarPicture planar_;
    bool concealed_ = false;  // a picture of the current unit needed error concealment
};

}  // namespace lp
