// Arbitrary bytes as a profile file: reads must stay within their buffers and never split a GBK
// character, and a write must read back while leaving other entries as they were.
#include "platform/gbk.h"
#include "platform/ini_file.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <algorithm>

namespace {

// A fresh directory per input, removed again before returning, so nothing is left behind however
// the fuzzer ends. tmpfs when there is one: every write syncs the file.
class ScratchFile {
public:
    ScratchFile() {
        std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/lp_fuzz_ini_XXXXXX" : "/tmp/lp_fuzz_ini_XXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        dir_ = tmpl;
        path_ = dir_ + "/config.ini";
    }
    ~ScratchFile() {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
};

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckCut(const std::string& value, size_t buffer) {
    Check(buffer == 0 ? value.empty() : value.size() <= buffer - 1);
    Check(lp::GbkSafeCut(value, value.size()) == value.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScratchFile scratch;
    const std::string& path = scratch.path();
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // A key taken from the input too, so odd names reach the matcher and the write checks.
    std::string odd_key(bytes.substr(0, std::min<size_t>(size, 6)));

    for (const char* key : {"showmode", "database", "S_MOTION_HUE", "firstuse"}) {
        for (size_t buffer : {0, 1, 2, 16, 46, 4096}) {
            std::string v = lp::GetPrivateProfileString("system", key, "127.0.0.1", buffer, path);
            CheckCut(v, buffer);
        }
        lp::GbkToUtf8(lp::GetPrivateProfileString("TEXT", key, "", 256, path));
        (void)lp::GetPrivateProfileInt("system", key, 3, path);
    }
    CheckCut(lp::GetPrivateProfileString("", odd_key, "", 64, path), 64);
    lp::Utf8ToGbk(bytes);

    const std::string other_before = lp::GetPrivateProfileString("system", "database", "-", 4096, path);
    for (const std::string& key : {std::string("ippos"), odd_key}) {
        if (!lp::WritePrivateProfileString("system", key, "31", path)) continue;
        Check(lp::GetPrivateProfileString("system", key, "", 4096, path) == "31");
        Check(lp::GetPrivateProfileInt("system", key, 0, path) == 31);
        std::string lowered = key;
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lowered.find("database") == std::string::npos) {
            Check(lp::GetPrivateProfileString("system", "database", "-", 4096, path) == other_before);
        }
    }
    return 0;
}
