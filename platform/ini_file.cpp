#include "platform/ini_file.h"

#include "platform/gbk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace lp {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive for ASCII only: the second byte of a GBK character may be a Latin letter, and
// folding it would make two different Chinese names equal.
bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto c = static_cast<unsigned char>(a[i]);
        if (IsGbkLeadByte(c) && i + 1 < a.size() && IsGbkTrailByte(static_cast<unsigned char>(a[i + 1]))) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0;
    }

private:
    int fd_;
};

enum class ReadResult { kOk, kMissing, kError };

ReadResult ReadWholeFile(const std::string& path, std::string& out) {
    out.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kError;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) return ReadResult::kOk;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::kError;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

enum class LineKind { kOther, kSection, kEntry };

struct Line {
    size_t begin = 0;    // first byte of the line
    size_t end = 0;      // end of the content, before "\r\n" or "\n"
    size_t next = 0;     // first byte of the following line
    LineKind kind = LineKind::kOther;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // entry value, trimmed
};

// The file split into classified lines. `text` keeps the bytes as read, byte-order mark included.
struct Profile {
    std::string text;
    std::vector<Line> lines;

    void Parse() {
        lines.clear();
        size_t pos = text.compare(0, kBom.size(), kBom) == 0 ? kBom.size() : 0;
        while (pos < text.size()) {
            Line line;
            line.begin = pos;
            size_t nl = text.find('\n', pos);
            line.next = nl == std::string::npos ? text.size() : nl + 1;
            line.end = nl == std::string::npos ? text.size() : nl;
            if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
            Classify(line);
            lines.push_back(line);
            pos = line.next;
        }
    }

    void Classify(Line& line) const {
        std::string_view s = Trim(std::string_view(text).substr(line.begin, line.end - line.begin));
        if (s.empty() || s.front() == ';') return;
        if (s.front() == '[') {
            s.remove_prefix(1);
            line.kind = LineKind::kSection;
            line.name = Trim(s.substr(0, s.find(']')));
            return;
        }
        size_t eq = s.find('=');
        if (eq == std::string_view::npos) return;
        std::string_view key = Trim(s.substr(0, eq));
        if (key.empty()) return;
        line.kind = LineKind::kEntry;
        line.name = key;
        line.value = Trim(s.substr(eq + 1));
    }

    // Index of the first entry `key` inside a section named `section`, or -1.
    // `first_section` receives the index of the first matching section header, or -1.
    long Find(std::string_view section, std::string_view key, long* first_section = nullptr) const {
        bool inside = section.empty();  // entries before any header form the nameless section
        if (first_section) *first_section = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.kind == LineKind::kSection) {
                inside = NamesEqual(line.name, section);
                if (inside && first_section && *first_section < 0) *first_section = static_cast<long>(i);
            } else if (inside && line.kind == LineKind::kEntry && NamesEqual(line.name, key)) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

    std::string_view LineEnding() const {
        size_t nl = text.find('\n');
        if (nl == std::string::npos) return "\r\n";
        return (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
    }
};

// Windows hands the value over as a C string: anything after a NUL byte is not part of it.
std::string_view CleanValue(std::string_view v) {
    v = Trim(v.substr(0, v.find('\0')));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

// Returns the stored value of the entry, or false when the file, section or key is absent.
bool LookUp(std::string_view section, std::string_view key, const std::string& path, std::string& value) {
    section = Trim(section);
    key = Trim(key);
    if (key.empty()) return false;
    Profile profile;
    if (ReadWholeFile(path, profile.text) != ReadResult::kOk) return false;
    profile.Parse();
    long i = profile.Find(section, key);
    if (i < 0) return false;
    value = std::string(CleanValue(profile.lines[static_cast<size_t>(i)].value));
    return true;
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Replaces `path` with `data` through a temporary file in the same directory.
bool ReplaceFileAtomically(const std::string& path, std::string_view data) {
    std::string target = path;
    struct stat st {};
    mode_t mode = 0644;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Keep the link: replace the file it points to.
            char* real = ::realpath(path.c_str(), nullptr);
            if (!real) return false;
            target = real;
            std::free(real);
            if (::stat(target.c_str(), &st) != 0) return false;
        }
        mode = st.st_mode & 07777;
    }
    std::string tmp = target + ".tmpXXXXXX";
    Fd fd(::mkstemp(tmp.data()));
    if (fd.get() < 0) return false;
    bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), data) && ::fsync(fd.get()) == 0;
    ok = fd.Close() && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());  // best effort: makes the rename itself durable
    return true;
}

// Read-modify-write of one file must not interleave with another in this process (the first-use
// answer and the IP counter are written from different threads).
std::mutex& WriteMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    size_t buffer_size, const std::string& path) {
    std::string value;
    if (!LookUp(section, key, path, value)) {
        while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
        value = std::string(def.substr(0, def.find('\0')));
    }
    if (buffer_size == 0) return {};
    value.resize(GbkSafeCut(value, buffer_size - 1));
    return value;
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int def, const std::string& path) {
    std::string value;
    if (!LookUp(section, key, path, value) || value.empty()) return def;
    std::string_view s = value;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > static_cast<long long>(INT_MAX) + 1) break;  // saturated: later digits cannot matter
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
    section = Trim(section);
    key = Trim(key);
    if (section.empty() || key.empty() || HasLineBreakOrNul(section) || HasLineBreakOrNul(key) ||
        HasLineBreakOrNul(value) || section.find(']') != section.npos || key.find('=') != key.npos ||
        key.front() == '[' || key.front() == ';') {
        return false;
    }

    std::lock_guard lock(WriteMutex());
    Profile profile;
    if (ReadWholeFile(path, profile.text) == ReadResult::kError) return false;
    profile.Parse();
    const std::string eol(profile.LineEnding());
    std::string& text = profile.text;

    long header = -1;
    long entry = profile.Find(section, key, &header);
    if (entry >= 0) {
        const Line& line = profile.lines[static_cast<size_t>(entry)];
        std::string replacement = std::string(line.name) + "=" + std::string(value);
        text.replace(line.begin, line.end - line.begin, replacement);
    } else if (header >= 0) {
        // Add the key after the last non-blank line of the section, so trailing blank lines keep
        // separating it from the next section.
        size_t last = static_cast<size_t>(header);
        for (size_t i = last + 1; i < profile.lines.size(); ++i) {
            const Line& line = profile.lines[i];
            if (line.kind == LineKind::kSection) break;
            if (!Trim(std::string_view(text).substr(line.begin, line.end - line.begin)).empty()) last = i;
        }
        const Line& after = profile.lines[last];
        std::string insert = std::string(key) + "=" + std::string(value) + eol;
        if (after.next == text.size() && text.back() != '\n') insert = eol + insert;  // no final line break
        text.insert(after.next, insert);
    } else {
        bool last_blank = profile.lines.empty();
        if (!last_blank) {
            const Line& line = profile.lines.back();
            last_blank = Trim(std::string_view(text).substr(line.begin, line.end - line.begin)).empty();
        }
        if (!profile.lines.empty() && text.back() != '\n') text += eol;
        if (!last_blank) text += eol;  // a blank line between the old last section and the new one
        // Appended piece by piece: `"[" + std::string(...)` trips GCC 12's -Wrestrict false positive.
        text.append("[").append(section).append("]").append(eol).append(key).append("=").append(value).append(eol);
    }
    return ReplaceFileAtomically(path, text);
}

}  // namespace lp
