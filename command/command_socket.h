// The command connection: connect procedure, sending a set, querying a reply, closing. Every caller
// passes the wait and time-out values its own operation uses; the defaults are those of the parameter
// dialog, PTZ dialog, apply-to-all and MAC assignment.
#pragma once

#include "command/command_frame.h"
#include "platform/tcp.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lp {

inline constexpr uint16_t kCommandPort = 5505;

struct ConnectOptions {
    size_t min_host_chars = 5;  // shorter host texts fail before any socket exists
    int connect_wait_ms = 4000;
    int send_timeout_ms = 4000;
    int recv_timeout_ms = 3000;
    SocketInterrupt* interrupt = nullptr;  // lets another thread cut the connect short
};

// Opens a TCP connection to host (dotted address or host name) and port. Invalid on any failure,
// with no descriptor left open.
Socket ConnectCommandSocket(std::string_view host, uint16_t port, const ConnectOptions& opt = {});

// Sends one frame (subcode 0) in one whole-buffer send. No reply is read.
bool SendCommand(const Socket& s, uint8_t code, uint16_t index, std::span<const uint8_t> payload);

enum class QueryStatus {
    kOk,
    kNotConnected,
    kSendFailed,
    kNoReply,       // nothing (or less than a header) before the time-out or the peer closed
    kBadLength,     // length field below 6 or above the reader's maximum; the frame was drained
    kShortPayload,  // the peer stopped sending before length bytes arrived
    kShortLayout,   // the payload is smaller than the layout the caller asked for
};
const char* QueryStatusText(QueryStatus st);

struct Reply {
    FrameHeader header;
    std::vector<uint8_t> payload;  // exactly header.length - 6 bytes
    QueryStatus status = QueryStatus::kNoReply;
    bool ok() const { return status == QueryStatus::kOk; }
};

// Largest reply frame any catalogue command is read into.
inline constexpr size_t kMaxReplyFrame = 1024;

// Reads one reply frame: the header, then length - 6 payload bytes, each read looping over partial
// receives. A length below 6 is rejected; one above max_frame is read and thrown away so the next
// exchange on the socket stays in step, and then rejected; throwing it away stops after drain_ms in
// all (a peer trickling a huge frame). Nothing is ever written past max_frame.
inline constexpr int kDrainReplyMs = 3000;
Reply ReadReply(const Socket& s, size_t max_frame = kMaxReplyFrame, int drain_ms = kDrainReplyMs);

// Sends a request and reads its reply with the given frame maximum (the "single receive of at most N
// bytes" replies use their N here).
Reply QueryReply(const Socket& s, uint8_t code, uint16_t index, std::span<const uint8_t> request,
                 size_t max_frame = kMaxReplyFrame);

// Sends a request, reads the reply header then payload, and copies layout.size() bytes of the payload
// into layout. False on any failure, including a payload shorter than the layout.
bool QueryCommand(const Socket& s, uint8_t code, uint16_t index, std::span<const uint8_t> request,
                  std::span<uint8_t> layout, QueryStatus* status = nullptr);

// Closes the socket if it is open; the handle is invalid afterwards.
void CloseCommandSocket(Socket& s);

}  // namespace lp
