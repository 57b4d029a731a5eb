// The firmware packages beside the program: for each camera type the newest package found in the
// "UpgradePackage" folder, read once at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lp {

// Package file names look like "gm_ipc_patch_v00.00.02.08.img": 29 characters, the version text at 13.
inline constexpr size_t kPackageNameLength = 29;
inline constexpr size_t kPackageVersionAt = 13;
inline constexpr size_t kVersionTextLength = 12;
inline constexpr const char* kPackagePrefix = "gm_ipc_patch_";
inline constexpr const char* kPackageSuffix = ".img";
inline constexpr const char* kPackageFolderName = "UpgradePackage";

struct PackageEntry {
    uint32_t type = 0;      // camera type, version characters 10-11
    uint32_t revision = 0;  // firmware revision, version characters 7-8
    std::string version;    // the 12-character version text
    std::string file_name;  // the 29-character package file name
};

struct PackageCatalogue {
    std::string folder;                // with a trailing '/'
    std::vector<PackageEntry> entries;  // at most one per type, ascending type
};

// home (the program directory, with or without its trailing '/') + "UpgradePackage/".
std::string PackageFolder(const std::string& home);

// Picks, per type, the entry with the highest revision; on equal revisions the first in `listed`
// order stays. Names of other than 29 characters or with a blank are ignored.
std::vector<PackageEntry> ChoosePackages(const std::vector<std::string>& listed);

// Lists the folder (a missing folder gives an empty catalogue) and chooses the packages.
PackageCatalogue LoadPackageCatalogue(const std::string& folder);

// The first catalogue entry of that type.
std::optional<PackageEntry> FindPackage(const PackageCatalogue& catalogue, uint32_t type);

// folder + "gm_ipc_patch_" + version + ".img".
std::string PackagePath(const std::string& folder, std::string_view version);

// The first well-formed version text ("v00.00.02.08") inside a file name; empty when there is none.
std::string VersionInFileName(std::string_view name);

}  // namespace lp
