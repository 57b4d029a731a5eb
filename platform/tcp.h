// TCP on top of lp::Socket: host lookup, connect with a deadline, time-outs, whole-buffer transfers,
// and a listening socket for the simulated cameras and test peers.
#pragma once

#include "platform/socket.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

namespace lp {

// Longest a host-name lookup may take before ResolveIpv4 gives up on it.
inline constexpr int kHostLookupMs = 5000;

// Dotted IPv4 text, or else an IPv4 host-name lookup bounded by timeout_ms (a lookup that is still
// running then finishes on its own thread and is ignored). Result in network byte order.
bool ResolveIpv4(std::string_view host, uint32_t& addr_be, int timeout_ms = kHostLookupMs);

// Lets one thread cut short what another does on a socket: a connect under way or a transfer that
// waits. The working thread attaches the descriptor it uses and detaches it before closing it;
// Interrupt (any thread) shuts the attached descriptor down, which wakes the waiting call with a
// failure, and every later Attach is refused, so nothing starts waiting again.
class SocketInterrupt {
public:
    // False when already interrupted (the descriptor is then shut down at once).
    bool Attach(int fd);
    void Detach(int fd);
    void Interrupt();
    bool interrupted() const;

private:
    mutable std::mutex mu_;
    int fd_ = -1;
    bool interrupted_ = false;
};

// Non-blocking connect that waits at most wait_ms for the socket to become writable, then returns it
// to blocking mode. Invalid on refusal, time-out, interruption or any error; no descriptor is left
// open then. With `interrupt` the socket is attached to it while the connect waits (and detached
// when this returns).
Socket TcpConnect(uint32_t addr_be, uint16_t port, int wait_ms, SocketInterrupt* interrupt = nullptr);

// Result of one transfer call.
enum class IoStatus { kOk, kClosed, kTimeout, kError };

// Sends the whole buffer, looping over partial sends; each send is bounded by the send time-out.
IoStatus SendAll(const Socket& s, std::span<const uint8_t> data);
// Receives exactly data.size() bytes, looping over partial receives; each receive is bounded by the
// receive time-out, so a peer that trickles bytes keeps the call alive.
IoStatus RecvAll(const Socket& s, std::span<uint8_t> data);
// One receive of at most data.size() bytes; n gets the count (0 unless kOk).
IoStatus RecvSome(const Socket& s, std::span<uint8_t> data, size_t& n);
// The same without waiting: kTimeout when no byte is there now.
IoStatus RecvNow(const Socket& s, std::span<uint8_t> data, size_t& n);
// Reads and throws away count bytes (keeps a stream in step after an oversized frame). Gives up with
// kTimeout once max_wait_ms have passed in all, so a peer that trickles bytes cannot hold it.
IoStatus Discard(const Socket& s, size_t count, int max_wait_ms);

// Listening TCP socket bound to addr_be:port (port 0: an ephemeral one), SO_REUSEADDR set.
Socket TcpListen(uint32_t addr_be, uint16_t port, int backlog = 16);
// Port a bound socket ended up on (host byte order), 0 on error.
uint16_t LocalPort(const Socket& s);
// Accepts one connection; waits at most wait_ms (negative: forever). Invalid on time-out or error.
Socket TcpAccept(const Socket& listener, int wait_ms);
// Waits until the socket is readable (data, EOF or error) for at most wait_ms.
bool WaitReadable(const Socket& s, int wait_ms);

}  // namespace lp
