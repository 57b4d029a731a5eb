// RAII owner of a socket descriptor, shared by every protocol of the tool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lp {

class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { Close(); }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) { Close(); fd_ = std::exchange(other.fd_, -1); }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }
    int release() { return std::exchange(fd_, -1); }
    void Close();
    // Wakes a thread blocked in a receive on this socket without releasing the descriptor.
    void Shutdown();

    bool SetRecvTimeout(int ms);
    bool SetSendTimeout(int ms);
    bool SetReuseAddr(bool on = true);

private:
    int fd_ = -1;
};

// Dotted text of an IPv4 address held in network byte order.
std::string Ipv4ToText(uint32_t addr_be);
// Parses dotted IPv4 text; false when it is not an address.
bool TextToIpv4(const std::string& text, uint32_t& addr_be);

}  // namespace lp
