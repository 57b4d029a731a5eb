// Feeds an arbitrary byte stream, cut into arbitrary receive sizes, through the stream client's
// frame ring: every published packet must lie inside its slot and agree with its own header.
#include "media/stream/stream_ring.h"
#include "media/stream/stream_wire.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static lp::FrameRing ring;  // 10 MiB: made once, emptied per input
    ring.Reset();
    // With `running` false a full ring returns at once instead of waiting for a play worker.
    const std::atomic<bool> running{false};
    size_t pos = 0;
    while (pos < size) {
        const size_t want = 1 + (data[pos] % 64) * 7;  // receive sizes from the input itself
        ++pos;
        const std::span<uint8_t> space = ring.FreeSpace();
        const size_t n = std::min({want, size - pos, space.size()});
        if (n == 0) break;
        std::memcpy(space.data(), data + pos, n);
        pos += n;
        const lp::FrameRing::Outcome outcome = ring.OnDataReceived(n, running);
        while (ring.Filled() > 0) {
            const std::span<const uint8_t> frame = ring.PeekFrame();
            if (frame.size() < lp::kMediaHeaderBytes || frame.size() > lp::FrameRing::kSlotCapacity) std::abort();
            const lp::MediaPacketHeader h = lp::DecodeMediaHeader(frame.first<lp::kMediaHeaderBytes>());
            if (lp::kMediaHeaderBytes + h.length != frame.size()) std::abort();
            ring.ReleaseFrame();
        }
        if (outcome == lp::FrameRing::Outcome::kOversize) break;
    }
    return 0;
}
