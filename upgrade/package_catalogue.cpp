/*
 * Builds the firmware package catalogue. It lists a folder's file names and keeps, for each camera
 * type, the package with the highest revision. It then answers lookups by type. Revision and type
 * are read from fixed positions of the version text inside the name. The file also builds a
 * package path from a folder and a version, and finds version text inside any file name.
 */
#include "upgrade/package_catalogue.h"

#include "command/version_text.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace lp {

std::string PackageFolder(const std::string& home) {
    std::string f = home;
    if (!f.empty() && f.back() != '/') f += '/';
    return f + kPackageFolderName + "/";
}

// Reads up to two decimal digits starting at `at` and stops at the first non-digit or at the end
// of the text. For example, "08" gives 8, "3x" gives 3, and a position past the end gives 0.
static uint32_t TwoDigits(std::string_view v, size_t at) {
    uint32_t n = 0;
    for (size_t i = at; i < at + 2 && i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') break;  // decimal value of the leading digits, as a conversion would give
        n = n * 10 + static_cast<uint32_t>(v[i] - '0');
    }
    return n;
}

std::vector<PackageEntry> ChoosePackages(const std::vector<std::string>& listed) {
    std::map<uint32_t, PackageEntry> best;  // ascending type
    for (const std::string& name : listed) {
        // Only the length and the absence of a blank are checked. The prefix and suffix are not,
        // so any 29-character name without a blank is taken.
        if (name.size() != kPackageNameLength || name.find(' ') != std::string::npos) continue;
        PackageEntry e;
        e.version = name.substr(kPackageVersionAt, kVersionTextLength);
        e.revision = TwoDigits(e.version, 7);
        e.type = TwoDigits(e.version, 10);
        e.file_name = name;
        auto it = best.find(e.type);
        if (it == best.end()) best.emplace(e.type, std::move(e));
        else if (e.revision > it->second.revision) it->second = std::move(e);
    }
    std::vector<PackageEntry> out;
    for (auto& [type, e] : best) out.push_back(std::move(e));
    return out;
}

PackageCatalogue LoadPackageCatalogue(const std::string& folder) {
    PackageCatalogue cat;
    cat.folder = folder;
    if (!cat.folder.empty() && cat.folder.back() != '/') cat.folder += '/';
    std::vector<std::string> names;
    std::error_code ec;
    // A missing or unreadable folder sets ec, so the loop never runs and the catalogue stays
    // empty. The listing order decides which of two equal revisions is kept.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    cat.entries = ChoosePackages(names);
    return cat;
}

std::optional<PackageEntry> FindPackage(const PackageCatalogue& catalogue, uint32_t type) {
    for (const PackageEntry& e : catalogue.entries)
        if (e.type == type) return e;
    return std::nullopt;
}

std::string PackagePath(const std::string& folder, std::string_view version) {
    return folder + kPackagePrefix + std::string(version) + kPackageSuffix;
}

std::string VersionInFileName(std::string_view name) {
    // Tries each 'v' or 'V' that still has 12 characters after it. A name shorter than 12
    // characters gives empty text.
    for (size_t i = 0; i + kVersionTextLength <= name.size(); ++i) {
        if (name[i] != 'v' && name[i] != 'V') continue;
        std::string_view cand = name.substr(i, kVersionTextLength);
        if (IsWellFormedVersion(cand)) return std::string(cand);
    }
    return {};
}

}  // namespace lp
