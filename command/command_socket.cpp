/*
 * Carries out request/reply exchanges on the camera command port. ConnectCommandSocket resolves
 * the host and connects using the caller's time-outs, and SendCommand frames and sends a request.
 * ReadReply reads one header and then its payload, while QueryReply and QueryCommand chain a send
 * with a read. The outcome travels back as a QueryStatus, so callers can tell a failed send from a
 * missing, oversized or truncated answer.
 */
#include "command/command_socket.h"

#include <algorithm>

namespace lp {

Socket ConnectCommandSocket(std::string_view host, uint16_t port, const ConnectOptions& opt) {
    // Host texts shorter than min_host_chars (5 by default) fail before any resolving or socket is
    // attempted.
    if (host.size() < opt.min_host_chars) return {};
    uint32_t addr = 0;
    if (!ResolveIpv4(host, addr)) return {};
    Socket s = TcpConnect(addr, port, opt.connect_wait_ms, opt.interrupt);
    if (!s) return {};
    if (!s.SetSendTimeout(opt.send_timeout_ms) || !s.SetRecvTimeout(opt.recv_timeout_ms)) return {};
    return s;
}

bool SendCommand(const Socket& s, uint8_t code, uint16_t index, std::span<const uint8_t> payload) {
    if (!s) return false;
    std::vector<uint8_t> frame = EncodeFrame(code, index, payload);
    return !frame.empty() && SendAll(s, frame) == IoStatus::kOk;
}

const char* QueryStatusText(QueryStatus st) {
    switch (st) {
        case QueryStatus::kOk: return "ok";
        case QueryStatus::kNotConnected: return "not connected";
        case QueryStatus::kSendFailed: return "send failed";
        case QueryStatus::kNoReply: return "no answer";
        case QueryStatus::kBadLength: return "reply with a bad length field";
        case QueryStatus::kShortPayload: return "reply cut short";
        case QueryStatus::kShortLayout: return "reply shorter than expected";
    }
    return "?";
}

Reply ReadReply(const Socket& s, size_t max_frame, int drain_ms) {
    Reply r;
    if (!s) {
        r.status = QueryStatus::kNotConnected;
        return r;
    }
    uint8_t head[kFrameHeaderSize];
    if (RecvAll(s, head) != IoStatus::kOk) {
        r.status = QueryStatus::kNoReply;
        return r;
    }
    // DecodeHeader cannot return nullopt here, because head always holds exactly six bytes.
    r.header = *DecodeHeader(head);
    if (r.header.length < kFrameHeaderSize) {
        r.status = QueryStatus::kBadLength;
        return r;
    }
    size_t payload_len = r.header.length - kFrameHeaderSize;
    // Taking the max with 6 keeps a max_frame below 6 from rejecting header-only replies; for
    // example, max_frame 0 still accepts a length of 6.
    if (r.header.length > std::max(max_frame, kFrameHeaderSize)) {
        Discard(s, payload_len, drain_ms);
        r.status = QueryStatus::kBadLength;
        return r;
    }
    r.payload.resize(payload_len);
    if (RecvAll(s, r.payload) != IoStatus::kOk) {
        // A partial payload is dropped, so callers never hold bytes that disagree with
        // header.length - 6.
        r.payload.clear();
        r.status = QueryStatus::kShortPayload;
        return r;
    }
    r.status = QueryStatus::kOk;
    return r;
}

Reply QueryReply(const Socket& s, uint8_t code, uint16_t index, std::span<const uint8_t> request,
                 size_t max_frame) {
    Reply r;
    if (!s) {
        r.status = QueryStatus::kNotConnected;
        return r;
    }
    if (!SendCommand(s, code, index, request)) {
        r.status = QueryStatus::kSendFailed;
        return r;
    }
    return ReadReply(s, max_frame);
}

bool QueryCommand(const Socket& s, uint8_t code, uint16_t index, std::span<const uint8_t> request,
                  std::span<uint8_t> layout, QueryStatus* status) {
    // The reply is read with the general 1024-byte maximum. Only its payload length is compared
    // with layout, and payload bytes beyond layout.size() are ignored.
    Reply r = QueryReply(s, code, index, request, kMaxReplyFrame);
    if (r.ok() && r.payload.size() < layout.size()) r.status = QueryStatus::kShortLayout;
    if (status) *status = r.status;
    if (!r.ok()) return false;
    // copy_n reads exactly layout.size() bytes, which the length check above guaranteed are
    // present.
    std::copy_n(r.payload.begin(), layout.size(), layout.begin());
    return true;
}

void CloseCommandSocket(Socket& s) { s.Close(); }

}  // namespace lp
