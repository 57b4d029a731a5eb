// Single-instance guard: a name only one running process can hold. Released when the process ends,
// however it ends.
#pragma once

#include "platform/socket.h"

#include <optional>
#include <string>

namespace lp {

class InstanceLock {
public:
    // Empty when another process already holds the name.
    static std::optional<InstanceLock> Acquire(const std::string& name);

private:
    explicit InstanceLock(Socket s) : sock_(std::move(s)) {}
    Socket sock_;
};

}  // namespace lp
