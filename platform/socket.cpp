/*
 * Implements the Socket descriptor owner and the IPv4 text conversions on the POSIX socket calls.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace lp {

void Socket::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Resetting to -1 lets Close be repeated, as the destructor does after an explicit Close.
        fd_ = -1;
    }
}

void Socket::Shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

static bool SetTimeout(int fd, int opt, int ms) {
    timeval tv{};
    // Example: 2500 ms becomes 2 s and 500000 µs; 0 ms sets a zero timeval, which for these
    // options means wait without limit.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv) == 0;
}

bool Socket::SetRecvTimeout(int ms) { return SetTimeout(fd_, SO_RCVTIMEO, ms); }
bool Socket::SetSendTimeout(int ms) { return SetTimeout(fd_, SO_SNDTIMEO, ms); }

bool Socket::SetReuseAddr(bool on) {
    int v = on ? 1 : 0;
    return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v) == 0;
}

std::string Ipv4ToText(uint32_t addr_be) {
    char buf[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = addr_be;
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

bool TextToIpv4(const std::string& text, uint32_t& addr_be) {
    in_addr a{};
    // inet_pton accepts only the full four-part dotted form, so shorthand such as "10.1" is
    // rejected.
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    addr_be = a.s_addr;
    return true;
}

}  // namespace lp
