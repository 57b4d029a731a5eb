/*
 * Finds the executable's directory from the /proc/self/exe link, and makes directory strings end
 * in a slash.
 */
#include "platform/program_dir.h"

#include <unistd.h>

#include <vector>

namespace lp {

std::string ProgramDirectory() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink neither terminates nor reports a cut, so a result that fills the buffer is
        // retried with 8192, 16384 and so on.
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            auto slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buf.resize(buf.size() * 2);  // truncated: try again with room to spare
    }
}

std::string WithTrailingSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

}  // namespace lp
