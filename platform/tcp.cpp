/*
 * Wraps POSIX sockets for IPv4 TCP. ResolveIpv4 turns dotted text straight into a network-order
 * address; otherwise it runs getaddrinfo on a detached thread that shares a Lookup with the caller
 * through a shared_ptr. TcpConnect connects without blocking under a poll deadline, then returns a
 * blocking socket with TCP_NODELAY set. The transfer helpers loop over send and recv and map errno
 * to IoStatus: a socket's own send or receive time-out shows up as EAGAIN/EWOULDBLOCK and becomes
 * kTimeout. SocketInterrupt keeps one descriptor under a mutex, so another thread can shut it down
 * while TcpConnect waits on it.
 */
#include "platform/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace lp {

namespace {

// One lookup, shared by the caller and the thread that runs getaddrinfo, which may outlive the call.
struct Lookup {
    std::mutex mu;
    std::condition_variable cv;
    // Set to true only by RunLookup, under mu. It is the wait predicate, so a spurious wake-up
    // cannot end the caller's wait early.
    bool done = false;
    bool ok = false;
    // Copied from sin_addr.s_addr, so it is already in network byte order.
    uint32_t addr_be = 0;
};

// Takes the first AF_INET answer and publishes the result into l. The thread holds its own
// shared_ptr copy, so l stays alive even after the caller has timed out and returned.
void RunLookup(const std::string& host, Lookup& l) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    bool ok = false;
    uint32_t addr = 0;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res) {
        for (addrinfo* p = res; p; p = p->ai_next) {
            // The length check comes before the cast, so a short ai_addr is never read as a
            // sockaddr_in.
            if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
                addr = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
                ok = true;
                break;
            }
        }
        ::freeaddrinfo(res);
    }
    // All three fields are written under the lock before notify_all. A waiter that sees done
    // therefore also sees ok and addr_be.
    std::lock_guard lock(l.mu);
    l.done = true;
    l.ok = ok;
    l.addr_be = addr;
    l.cv.notify_all();
}

}  // namespace

bool ResolveIpv4(std::string_view host, uint32_t& addr_be, int timeout_ms) {
    std::string text(host);
    // An embedded NUL would silently cut the text passed to getaddrinfo through c_str, so such
    // names are refused, and so is empty text.
    if (text.empty() || text.find('\0') != std::string::npos) return false;
    if (TextToIpv4(text, addr_be)) return true;
    // getaddrinfo has no time limit of its own (name servers, NSS modules): it runs on a thread of
    // its own, and a lookup that outlasts timeout_ms is left to finish there.
    auto lookup = std::make_shared<Lookup>();
    try {
        // The lambda copies text and the shared_ptr, so the thread never refers to the caller's
        // stack. A failure to create the thread is reported as a failed lookup.
        std::thread([text, lookup] { RunLookup(text, *lookup); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock lock(lookup->mu);
    // A negative timeout is clamped to 0, so the call only checks whether the lookup is already
    // done.
    if (!lookup->cv.wait_for(lock, std::chrono::milliseconds(std::max(0, timeout_ms)), [&] { return lookup->done; }))
        return false;
    // On failure or time-out, addr_be is left untouched.
    if (lookup->ok) addr_be = lookup->addr_be;
    return lookup->ok;
}

static bool SetNonBlocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    // Read-modify-write keeps every other status flag as it was.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

static sockaddr_in MakeAddr(uint32_t addr_be, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr_be;
    return sa;
}

// Only one descriptor is tracked; a second Attach replaces the first. Once interrupted, a new
// descriptor is shut down at once, so the caller's next operation on it fails.
bool SocketInterrupt::Attach(int fd) {
    std::lock_guard lock(mu_);
    if (interrupted_) {
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
        return false;
    }
    fd_ = fd;
    return true;
}

void SocketInterrupt::Detach(int fd) {
    std::lock_guard lock(mu_);
    // The fd is compared so that a late Detach of an old descriptor cannot clear a newer one.
    if (fd_ == fd) fd_ = -1;
}

void SocketInterrupt::Interrupt() {
    std::lock_guard lock(mu_);
    // The flag is never reset, so this object interrupts one piece of work only.
    interrupted_ = true;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);  // a connect in SYN_SENT ends with ECONNRESET
}

bool SocketInterrupt::interrupted() const {
    std::lock_guard lock(mu_);
    return interrupted_;
}

Socket TcpConnect(uint32_t addr_be, uint16_t port, int wait_ms, SocketInterrupt* interrupt) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Every early return of {} closes s through Socket's destructor.
    if (!s || !SetNonBlocking(s.fd(), true)) return {};
    if (interrupt) {
        if (!interrupt->Attach(s.fd())) return {};
    }
    // Detached before the descriptor can close, whichever way this returns.
    struct Detach {
        SocketInterrupt* i;
        int fd;
        ~Detach() {
            if (i) i->Detach(fd);
        }
    } detach{interrupt, s.fd()};
    sockaddr_in sa = MakeAddr(addr_be, port);
    // On loopback, connect can succeed at once (rc 0), which skips the poll.
    int rc = ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc != 0 && errno != EINPROGRESS) return {};
    if (rc != 0) {
        pollfd p{s.fd(), POLLOUT, 0};
        int n;
        // A negative wait_ms becomes 0, so an unfinished connect fails at once. After EINTR the
        // poll restarts with the full wait_ms.
        do n = ::poll(&p, 1, wait_ms < 0 ? 0 : wait_ms);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return {};
        // Writable also means "failed"; only SO_ERROR tells a made connection from a refused one.
        int err = 0;
        socklen_t len = sizeof err;
        // err carries the connect result, for example ECONNREFUSED after a refusal.
        if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return {};
    }
    // Back to blocking mode, so later transfers wait under the socket time-outs instead of
    // returning EAGAIN immediately.
    if (!SetNonBlocking(s.fd(), false)) return {};
    int one = 1;
    ::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

// Must run right after the failing call, before anything else can overwrite errno.
static IoStatus ErrnoStatus() {
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? IoStatus::kTimeout : IoStatus::kError;
}

IoStatus SendAll(const Socket& s, std::span<const uint8_t> data) {
    if (!s) return IoStatus::kError;
    size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE, which gives kError, instead
        // of raising SIGPIPE. Empty data sends nothing and returns kOk.
        ssize_t n = ::send(s.fd(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoStatus();
        if (n == 0) return IoStatus::kClosed;
        done += static_cast<size_t>(n);
    }
    return IoStatus::kOk;
}

namespace {
IoStatus Recv(const Socket& s, std::span<uint8_t> data, size_t& got, int flags) {
    // got is zeroed first, so callers see 0 on every non-kOk result.
    got = 0;
    if (!s) return IoStatus::kError;
    // A zero-length recv would return 0, which would read as a closed peer, so empty buffers
    // return before recv.
    if (data.empty()) return IoStatus::kOk;
    for (;;) {
        ssize_t n = ::recv(s.fd(), data.data(), data.size(), flags);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrnoStatus();
        if (n == 0) return IoStatus::kClosed;
        got = static_cast<size_t>(n);
        return IoStatus::kOk;
    }
}
}  // namespace

IoStatus RecvSome(const Socket& s, std::span<uint8_t> data, size_t& got) { return Recv(s, data, got, 0); }
// MSG_DONTWAIT turns "no data yet" into EAGAIN, which gives kTimeout.
IoStatus RecvNow(const Socket& s, std::span<uint8_t> data, size_t& got) { return Recv(s, data, got, MSG_DONTWAIT); }

// Partial receives add up until the buffer is full, e.g. 10 bytes asked arrive as 4 then 6. Any
// non-kOk status ends the call and drops the count.
IoStatus RecvAll(const Socket& s, std::span<uint8_t> data) {
    size_t done = 0;
    while (done < data.size()) {
        size_t n = 0;
        IoStatus st = RecvSome(s, data.subspan(done), n);
        if (st != IoStatus::kOk) return st;
        done += n;
    }
    return IoStatus::kOk;
}

IoStatus Discard(const Socket& s, size_t count, int max_wait_ms) {
    uint8_t sink[512];
    // The deadline is fixed once, at the start. A negative max_wait_ms puts it in the past, so the
    // first round returns kTimeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_wait_ms);
    while (count > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // WaitReadable bounds each wait by the time left, so RecvSome finds data or EOF ready and
        // returns without blocking. left never exceeds max_wait_ms, so it fits in int.
        if (left <= 0 || !WaitReadable(s, static_cast<int>(left))) return IoStatus::kTimeout;
        size_t n = 0;
        // Reads at most 512 bytes a round, e.g. count 1300 drains as 512, 512, 276 when each recv
        // fills its chunk.
        IoStatus st = RecvSome(s, std::span<uint8_t>(sink, count < sizeof sink ? count : sizeof sink), n);
        if (st != IoStatus::kOk) return st;
        count -= n;
    }
    return IoStatus::kOk;
}

Socket TcpListen(uint32_t addr_be, uint16_t port, int backlog) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) return {};
    // Set before bind, so a restarted listener can rebind a port whose old connections are still
    // in TIME_WAIT.
    s.SetReuseAddr(true);
    sockaddr_in sa = MakeAddr(addr_be, port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return {};
    if (::listen(s.fd(), backlog) != 0) return {};
    return s;
}

uint16_t LocalPort(const Socket& s) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (!s || ::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    // For TcpListen with port 0, this is how the kernel-chosen port is learned.
    return ntohs(sa.sin_port);
}

bool WaitReadable(const Socket& s, int wait_ms) {
    if (!s) return false;
    pollfd p{s.fd(), POLLIN, 0};
    int n;
    // A negative wait_ms blocks until readable. After EINTR the poll restarts with the full wait.
    do n = ::poll(&p, 1, wait_ms);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

Socket TcpAccept(const Socket& listener, int wait_ms) {
    if (!WaitReadable(listener, wait_ms)) return {};
    // Readability of a listener means a pending connection. The peer address is not requested, and
    // a failed accept4 yields an invalid Socket.
    Socket c(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (c) {
        int one = 1;
        ::setsockopt(c.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return c;
}

}  // namespace lp
