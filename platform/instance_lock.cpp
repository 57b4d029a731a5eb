#include "platform/instance_lock.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>

namespace lp {

// An abstract-namespace UNIX socket: the kernel frees the name when the holder dies, so no stale
// lock file can block the station after a crash.
std::optional<InstanceLock> InstanceLock::Acquire(const std::string& name) {
    Socket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s) return std::nullopt;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string abstract = "lanprobe-" + name;
    size_t n = std::min(abstract.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, abstract.data(), n);
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), len) != 0) return std::nullopt;
    return InstanceLock(std::move(s));
}

}  // namespace lp
