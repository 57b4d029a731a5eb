// Feeds arbitrary bytes to every multicast decoder, as a receiver or a simulated camera would.
#include "discovery/messages.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lp::Datagram d(std::span<const uint8_t>(data, size));
    volatile size_t sink = 0;
    lp::MulticastHeader h = d.header();
    sink = sink + h.code + h.filter + h.target + h.length;
    sink = sink + lp::DecodeSearchReply(d).name.size();
    sink = sink + lp::DecodeIdentifyReply(d);
    sink = sink + lp::DecodeNetParamsReply(d).command_port;
    sink = sink + lp::DecodeCredentialReply(d);
    sink = sink + lp::DecodeModelVariantReply(d);
    sink = sink + lp::HasTokenSubHeader(d);
    sink = sink + lp::DecodeTokenSubHeader(d).token;
    sink = sink + lp::DecodeSetNetParams(d).http_port;
    lp::Credentials c = lp::DecodeCredentialCheck(d);
    sink = sink + c.user.size() + c.password.size();
    // Field reads at offsets chosen by the input itself, including ones beyond the buffer.
    if (size >= 4) {
        size_t off = static_cast<size_t>(data[size - 1]) << 4 | data[size - 2];
        sink = sink + d.u32(off) + d.u16(off) + d.u8(off) + d.text(off, data[size - 3]).size();
    }
    (void)sink;
    return 0;
}
