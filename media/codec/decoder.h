// CDecoder: the one interface a stream client decodes video through. Whatever codec runs behind
// it, a picture comes out as packed YUY2 (Y0 U Y1 V) of exactly width x height at a stride of
// width * 2 bytes, in a buffer the decoder owns and overwrites on the next Decode.
//
// Use: d = CreateDecoder(codecByte, lock); d->Init(w, h) once (false: cannot decode); then per
// access unit: const uint8_t* pic = nullptr; d->Decode(data, len, pic); if (pic) draw(pic).
// DecodePlanar gives the same pictures unpacked (4:2:0 planes), for callers that scale them.
// A decoder is used by one thread at a time; only opening/closing codecs takes the shared lock.
#pragma once

#include "media/codec/decoder_lock.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lp {

// A decoded 4:2:0 picture as the decoder holds it: three planes, each at its own stride, of the
// size the stream actually carries. Valid until the next Decode or DecodePlanar of the decoder.
struct PlanarPicture {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int yStride = 0, cStride = 0;
    int width = 0, height = 0;
};

class CDecoder {
public:
    CDecoder() = default;
    virtual ~CDecoder() = default;
    CDecoder(const CDecoder&) = delete;
    CDecoder& operator=(const CDecoder&) = delete;

    // Decodes one complete access unit (bytes of an Annex-B elementary stream; a unit holding
    // several pictures is decoded whole). When a picture came out, `picture` points at the
    // output buffer holding the last one; otherwise `picture` is left as the caller set it.
    // Returns 1 when the unit was decoded without error, -1 when the codec reported an error
    // (the rest of the unit is dropped, the decoder stays usable for the next unit).
    virtual int Decode(const uint8_t* data, size_t length, const uint8_t*& picture) { return 1; }

    // Same decoding without the YUY2 packing: `picture` is set to the decoder's planar picture when
    // one came out (its size is what the stream carries, whatever Init was told). A caller that
    // scales the picture anyway saves the packing and the announced size's YUY2 buffer.
    virtual int DecodePlanar(const uint8_t* data, size_t length, const PlanarPicture*& picture) { return 1; }

    // Re-creates the decoder for a new picture size. Same size: nothing happens, returns 0.
    virtual int Reset(int width, int height) { return 0; }

    // Prepares the decoder for pictures of width x height; must run once before Decode.
    virtual bool Init(int width, int height) { return true; }
    bool InitDecode(int width, int height) { return Init(width, height); }

    // The lock held around opening and closing codec contexts (may be null: no locking).
    virtual void SetLock(DecoderOpenLock* lock) { lock_ = lock; }
    DecoderOpenLock* Lock() const { return lock_; }

protected:
    DecoderOpenLock* lock_ = nullptr;
};

// Video codec bytes of the stream description that select H.265; every other value is H.264.
inline constexpr int kCodecByteH265 = 3;
inline constexpr int kCodecByteH265Alt = 4;
inline constexpr bool IsH265CodecByte(int codecByte) {
    return codecByte == kCodecByteH265 || codecByte == kCodecByteH265Alt;
}

// A new decoder for the stream's video codec byte (3 or 4: CH265Decode, else CNew264DecodeEx),
// already given `lock` through SetLock. Init is left to the caller.
std::unique_ptr<CDecoder> CreateDecoder(int codecByte, DecoderOpenLock& lock);

}  // namespace lp
