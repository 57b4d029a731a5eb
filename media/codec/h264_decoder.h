// CNew264DecodeEx: H.264 access units -> packed YUY2 pictures through libavcodec.
#pragma once

#include "media/codec/av_video_decoder.h"
#include "media/codec/decoder.h"

namespace lp {

class CNew264DecodeEx : public CDecoder {
public:
    CNew264DecodeEx() = default;
    ~CNew264DecodeEx() override = default;  // closes the codec holding the lock

    bool Init(int width, int height) override;
    int Decode(const uint8_t* data, size_t length, const uint8_t*& picture) override;
    int DecodePlanar(const uint8_t* data, size_t length, const PlanarPicture*& picture) override;
    // 0: same size, nothing done. 1: re-opened for the new size. -1: could not re-open (the
    // decoder then yields no pictures until a later Reset or Init succeeds).
    int Reset(int width, int height) override;

    int Width() const { return session_.Width(); }
    int Height() const { return session_.Height(); }
    const AvVideoDecoder& Session() const { return session_; }

private:
    AvVideoDecoder session_;
};

}  // namespace lp
