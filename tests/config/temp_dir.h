// A scratch directory per test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace lp::test {

// Each instance owns a fresh mkdtemp directory under the system temp path and deletes the whole
// tree when destroyed; copying is disabled so two objects never remove the same tree.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "lp_config_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why a mutable buffer is passed. On
        // failure the test is marked failed but construction goes on.
        if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload is used so a removal failure in the destructor cannot throw.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, ending in "/".
    std::string dir() const { return path_.string() + "/"; }
    // Unlike dir(), this joins with the path operator and has no trailing "/".
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // Parent folders are created first, so tests can write nested paths such as a language
    // subfolder in one call.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps "\r\n" and arbitrary bytes exactly as given.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace lp::test
