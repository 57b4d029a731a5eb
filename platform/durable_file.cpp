/*
 * Durable appends and replacements over raw POSIX calls. AppendDurably locks the file, reads its
 * size and last byte, builds one buffer, writes it and fdatasyncs. ReplaceDurably writes and syncs
 * a sibling ".tmp" file, renames it over the path and syncs the directory. Descriptors are owned
 * by Fd, so every early return closes them. Failures return false, with errno's text attached by
 * Fail.
 */
#include "platform/durable_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lp {

namespace {

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

// Loops because write may take fewer bytes than asked; EINTR retries, and a zero or negative
// return gives false.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Closes the descriptor (and so drops its lock) on every path.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool AppendDurably(const std::string& path, std::string_view first_line, std::string_view bytes, std::string* error) {
    Fd f{::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)};
    if (f.fd < 0) return Fail(error, "open " + path);
    // The lock makes "look at the end, then write" one step for every writer of the file.
    while (::flock(f.fd, LOCK_EX) != 0)
        if (errno != EINTR) return Fail(error, "lock " + path);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) return Fail(error, "stat " + path);
    std::string buf;
    // A new or empty file gets first_line, then bytes; the last-byte check is skipped, since
    // st_size - 1 would be out of range.
    if (st.st_size == 0) {
        buf = first_line;
    } else {
        // A separate read-only descriptor is needed because f is opened O_WRONLY and cannot pread.
        Fd r{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
        char last = '\n';
        if (r.fd < 0 || ::pread(r.fd, &last, 1, st.st_size - 1) != 1) return Fail(error, "read " + path);
        if (last != '\n') buf = "\n\n";
    }
    buf += bytes;
    // One write(2): with O_APPEND the whole buffer lands at the end in one piece.
    if (!WriteAll(f.fd, buf)) return Fail(error, "write " + path);
    if (::fdatasync(f.fd) != 0) return Fail(error, "sync " + path);
    return true;
}

bool ReplaceDurably(const std::string& path, std::string_view content, std::string* error) {
    const std::string tmp = path + ".tmp";
    {
        Fd f{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (f.fd < 0) return Fail(error, "open " + tmp);
        if (!WriteAll(f.fd, content)) return Fail(error, "write " + tmp);
        if (::fdatasync(f.fd) != 0) return Fail(error, "sync " + tmp);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) return Fail(error, "rename " + tmp);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // Syncing the directory is best effort: a failed open or fsync still returns true.
    if (d.fd >= 0) ::fsync(d.fd);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    // A missing file leaves out empty and returns true; any other open error returns false.
    if (f.fd < 0) return errno == ENOENT;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<size_t>(n));
    }
}

FileLock::FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    // On a lock error other than EINTR the descriptor is closed and fd_ reset to -1, so locked()
    // reports false.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace lp
