/*
 * Opens one UDP socket per local address that joins a multicast group, sends to the group and
 * receives only the group's datagrams that reach its own interface. Open sets the socket up in a
 * fixed order: address reuse, time-outs and receive buffer first, then the bind to the group
 * address, then membership, outgoing interface and packet info. Any failing step returns null with
 * that step's name and errno's text. Receive and Close share the atomic closed_ flag, and Close
 * also shuts the socket down so a thread blocked in recvmsg wakes and reports Closed.
 * GrantedReceiveBuffer probes the kernel with a throwaway socket, and ReceiveBufferWarning turns a
 * shortfall into a message.
 */
#include "platform/multicast.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace lp {

// Linux doubles what a socket asks for (half of it is bookkeeping) and reports the doubled value.
static int AskReceiveBuffer(int fd, int asked) {
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked) != 0) return -1;
    int got = 0;
    socklen_t len = sizeof got;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) != 0) return -1;
    // Halving turns the reported figure back into the amount granted: asking 4 MiB reads back 8
    // MiB and yields 4 MiB. Either failing call gives -1.
    return got / 2;
}

int GrantedReceiveBuffer(int asked) {
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s) return 0;
    // A failed probe (-1) becomes 0, the same as a socket that cannot be made.
    return std::max(0, AskReceiveBuffer(s.fd(), asked));
}

std::string ReceiveBufferWarning(int asked, int granted) {
    // Sizes are shown in whole KiB, rounded down: granted 212992 and asked 4194304 print as 208
    // KiB and 4096 KiB.
    if (granted >= asked) return {};
    return "the kernel grants discovery sockets a receive buffer of " + std::to_string(granted / 1024) +
           " KiB, less than the " + std::to_string(asked / 1024) +
           " KiB asked for: replies of a large fleet may be lost. Raise the limit with: sysctl -w net.core.rmem_max=" +
           std::to_string(asked);
}

std::unique_ptr<MulticastSocket> MulticastSocket::Open(const LocalAddress& local, const std::string& group,
                                                       uint16_t port, std::string* error, int timeout_ms,
                                                       int receive_buffer) {
    // Each failure path returns through fail, which reads errno, so errno must still hold the
    // failing call's error at that point.
    auto fail = [&](const char* what) -> std::unique_ptr<MulticastSocket> {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return nullptr;
    };
    uint32_t local_be = 0, group_be = 0;
    if (!TextToIpv4(local.ip, local_be) || !TextToIpv4(group, group_be)) {
        // Unparsable text sets no errno, so EINVAL is set here to give the message a meaning.
        errno = EINVAL;
        return fail("address");
    }
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s) return fail("socket");
    int one = 1;
    // Address reuse lets several of these sockets, one per local address, bind the same group and
    // port.
    if (::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail("reuse address");
    if (!s.SetRecvTimeout(timeout_ms) || !s.SetSendTimeout(timeout_ms)) return fail("time-outs");
    // A smaller grant than asked is not a failure; the granted size is kept for receive_buffer().
    const int granted = AskReceiveBuffer(s.fd(), receive_buffer);
    if (granted < 0) return fail("receive buffer");
    // The kernel only hands group traffic to sockets bound to the group (or any) address.
    sockaddr_in bind_addr{};
    bind_addr.sin_family = AF_INET;
    bind_addr.sin_port = htons(port);
    bind_addr.sin_addr.s_addr = group_be;
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&bind_addr), sizeof bind_addr) != 0) return fail("bind");
    unsigned char loop = 0;
    // Datagrams this host sends to the group are not looped back to its own sockets.
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0) return fail("loopback");
    // Without this, Linux delivers every joined group's traffic from every interface to each socket.
    int zero = 0;
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero) != 0) return fail("multicast all");
    // The same ip_mreqn serves the join and the outgoing-interface choice, naming the interface
    // both by index and by local address.
    ip_mreqn mreq{};
    mreq.imr_multiaddr.s_addr = group_be;
    mreq.imr_address.s_addr = local_be;
    mreq.imr_ifindex = local.ifindex;
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) return fail("join");
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_IF, &mreq, sizeof mreq) != 0) return fail("multicast interface");
    // Each received datagram then carries the index of the interface it arrived on, which Receive
    // filters on.
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0) return fail("pktinfo");
    auto out = std::unique_ptr<MulticastSocket>(new MulticastSocket(std::move(s), local, group_be, port));
    out->receive_buffer_ = granted;
    return out;
}

bool MulticastSocket::SendToGroup(std::span<const uint8_t> bytes) {
    if (closed_) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = group_be_;
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE, and a partial send counts as failure.
    ssize_t n = ::sendto(sock_.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == static_cast<ssize_t>(bytes.size());
}

MulticastSocket::RecvStatus MulticastSocket::Receive(std::span<uint8_t> buf, size_t& size, std::string& source_ip) {
    for (;;) {
        // The loop restarts on EINTR and after each skipped datagram. closed_ is checked again
        // after the blocking call, so a Close during recvmsg reports Closed rather than whatever
        // the shut-down socket returns.
        if (closed_) return RecvStatus::Closed;
        sockaddr_in from{};
        iovec iov{buf.data(), buf.size()};
        // Room for exactly one in_pktinfo control message, aligned as cmsghdr requires.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_TRUNC: n is the datagram's whole length, so one cut short by buf is recognised.
        ssize_t n = ::recvmsg(sock_.fd(), &msg, MSG_TRUNC);
        if (closed_) return RecvStatus::Closed;
        if (n < 0) {
            // EAGAIN here means the receive time-out set in Open elapsed. Any other error ends the
            // receiver as Closed.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return RecvStatus::TimedOut;
            if (errno == EINTR) continue;
            return RecvStatus::Closed;
        }
        int ifindex = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                ifindex = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex;
        // An index of 0 on either side turns the filter off, so the datagram is kept.
        if (ifindex != 0 && local_.ifindex != 0 && ifindex != local_.ifindex) continue;
        // Example: with a 1500-byte buf, a 2000-byte datagram gives n = 2000 and is skipped rather
        // than returned cut.
        if ((msg.msg_flags & MSG_TRUNC) || static_cast<size_t>(n) > buf.size()) continue;  // no valid message is that long
        size = static_cast<size_t>(n);
        source_ip = Ipv4ToText(from.sin_addr.s_addr);
        return RecvStatus::Ok;
    }
}

void MulticastSocket::Close() {
    // The exchange lets only the first call shut the socket down. The descriptor stays open until
    // the object is destroyed, so a receiver still inside recvmsg never uses a closed descriptor.
    if (closed_.exchange(true)) return;
    sock_.Shutdown();
}

}  // namespace lp
