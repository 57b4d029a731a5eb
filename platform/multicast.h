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

class MulticastSocket {
public:
    // Null with *error set when the socket cannot be created, bound or joined.
    static std::unique_ptr<MulticastSocket> Open(const LocalAddress& local, const std::string& group, uint16_t port,
                                                 std::string* error = nullptr);

    const std::string& local_ip() const { return local_.ip; }
    bool SetRecvTimeout(int ms) { return sock_.SetRecvTimeout(ms); }
    bool SetSendTimeout(int ms) { return sock_.SetSendTimeout(ms); }

    // Sends one datagram to the group. Safe while another thread is receiving.
    bool SendToGroup(std::span<const uint8_t> bytes);

    enum class RecvStatus { Ok, TimedOut, Closed };
    // Receives one datagram that arrived on this socket's interface. Datagrams seen through another
    // interface are skipped. `size` may be 0.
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
    std::atomic<bool> closed_{false};
};

}  // namespace lp
