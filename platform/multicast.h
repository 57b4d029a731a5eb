// A UDP socket per local address that takes part in one multicast group: it receives the group's
// datagrams that arrive on its own interface only, and sends to the group from its own address.
#pragma once

#include "platform/net_interfaces.h"
#include "platform/socket.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace lp {

// Receive buffer every group socket asks for: room for the replies of the largest fleet the tool
// supports (1000 cameras) arriving at once, should the receiver fall behind.
constexpr int kGroupReceiveBuffer = 4 << 20;

// The receive buffer the kernel grants a UDP socket that asks for `asked` bytes (what the socket can
// hold in payload and bookkeeping, as the kernel accounts it); 0 when no socket can be made.
int GrantedReceiveBuffer(int asked);
// Empty when granted >= asked; otherwise one line saying what may be lost and the sysctl that fixes it.
std::string ReceiveBufferWarning(int asked, int granted);

class MulticastSocket {
public:
    // Null with *error set when the socket cannot be created, bound, joined or set up (time-outs of
    // timeout_ms, the receive buffer). The kernel may grant a smaller buffer than asked: see receive_buffer().
    static std::unique_ptr<MulticastSocket> Open(const LocalAddress& local, const std::string& group, uint16_t port,
                                                 std::string* error = nullptr, int timeout_ms = 3000,
                                                 int receive_buffer = kGroupReceiveBuffer);

    const std::string& local_ip() const { return local_.ip; }
    int ifindex() const { return local_.ifindex; }
    // The receive buffer the kernel granted, as GrantedReceiveBuffer counts it.
    int receive_buffer() const { return receive_buffer_; }
    bool SetRecvTimeout(int ms) { return sock_.SetRecvTimeout(ms); }
    bool SetSendTimeout(int ms) { return sock_.SetSendTimeout(ms); }

    // Sends one datagram to the group. Safe while another thread is receiving.
    bool SendToGroup(std::span<const uint8_t> bytes);

    enum class RecvStatus { Ok, TimedOut, Closed };
    // Receives one datagram that arrived on this socket's interface. Datagrams seen through another
    // interface, and datagrams longer than buf (which would arrive cut), are skipped. `size` may be 0.
    RecvStatus Receive(std::span<uint8_t> buf, size_t& size, std::string& source_ip);

    // Ends a receiver blocked in Receive (it returns Closed) and releases the socket.
    void Close();

private:
    MulticastSocket(Socket s, LocalAddress local, uint32_t group_be, uint16_t port)
        : sock_(std::move(s)), local_(std::move(local)), group_be_(group_be), port_(port) {}
    Socket sock_;
    LocalAddress local_;
    uint32_t group_be_;
    uint16_t port_;
    int receive_buffer_ = 0;
    std::atomic<bool> closed_{false};
};

}  // namespace lp
