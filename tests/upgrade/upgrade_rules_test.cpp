// The upload frames, the package catalogue, the version-check split and the batch plan of a row.
#include "upgrade/batch_upgrade.h"
#include "upgrade/firmware_upgrader.h"
#include "upgrade/package_catalogue.h"
#include "upgrade/version_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace lp {
namespace {

// Turns an int list into the byte vector the frame builders are compared with.
std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

// SizeFrame is 0x66, 0, then the 32-bit length split into 16-bit halves, the high half first and
// each half low byte first. For example 70000 = 0x00011170 gives 01 00 70 11. The progress range
// is length / 32768: 70000 gives 2, 32768 gives 1, and 0xFFFFFFFF gives 0x1FFFF.
TEST(UploadFrames, SizeFrameCarriesTheLengthHighHalfFirst) {
    struct Case {
        uint32_t length;
        std::vector<uint8_t> frame;
        uint32_t range;
    } cases[] = {
        {70000, Bytes({0x66, 0, 0x01, 0x00, 0x70, 0x11}), 2},
        {65535, Bytes({0x66, 0, 0x00, 0x00, 0xFF, 0xFF}), 1},
        {0, Bytes({0x66, 0, 0, 0, 0, 0}), 0},
        {32768, Bytes({0x66, 0, 0, 0, 0x00, 0x80}), 1},
        {0xFFFFFFFF, Bytes({0x66, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 0x1FFFF},
    };
    for (const Case& c : cases) {
        auto f = SizeFrame(c.length);
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.end()), c.frame) << c.length;
        EXPECT_EQ(UploadProgressRange(c.length), c.range) << c.length;
    }
}

// The announcement is always 134 bytes: a 6-byte header carrying the frame length 134, then 128
// bytes of name. Shorter names are zero-padded, a 128-character name has no terminator, and longer
// names are cut to 128.
TEST(UploadFrames, AnnouncementPadsOrCutsTheName) {
    struct Case {
        std::string name;
        size_t name_bytes;  // bytes of the name in the frame, the rest is zero
    } cases[] = {
        {"abcdefghij0123456789", 20},                // 20 characters + 108 zeros
        {"gm_ipc_patch_v00.00.03.08.img", 29},
        {std::string(127, 'x'), 127},
        {std::string(128, 'y'), 128},                // no terminator
        {std::string(200, 'z'), 128},                // cut
        {"", 0},
    };
    for (const Case& c : cases) {
        auto f = AnnouncementFrame(c.name);
        ASSERT_EQ(f.size(), 134u);
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 6), Bytes({0x66, 0, 0, 0, 134, 0}));
        EXPECT_EQ(std::string(f.begin() + 6, f.begin() + 6 + c.name_bytes), c.name.substr(0, c.name_bytes));
        EXPECT_TRUE(std::all_of(f.begin() + 6 + c.name_bytes, f.end(), [](uint8_t b) { return b == 0; }))
            << c.name.size();
    }
}

// Each valid name gives a type (last field) and a revision (third field). The newest revision per
// type is kept, and results come out in ascending type order.
TEST(PackageCatalogue, NewestPackagePerTypeInTypeOrder) {
    struct Case {
        std::vector<std::string> listed;
        std::vector<std::pair<uint32_t, std::string>> expected;  // type, file name
    } cases[] = {
        {{"gm_ipc_patch_v00.00.02.08.img", "gm_ipc_patch_v00.00.03.08.img", "gm_ipc_patch_v00.00.05.21.img"},
         {{8, "gm_ipc_patch_v00.00.03.08.img"}, {21, "gm_ipc_patch_v00.00.05.21.img"}}},
        // Listing order does not matter for the newest; on equal revisions the first listed stays.
        {{"gm_ipc_patch_v00.00.05.21.img", "gm_ipc_patch_v00.00.03.08.img", "gm_ipc_patch_v00.00.02.08.img",
          "xx_ipc_patch_v00.01.03.08.bin"},
         {{8, "gm_ipc_patch_v00.00.03.08.img"}, {21, "gm_ipc_patch_v00.00.05.21.img"}}},
        // 28 and 30 characters and names with a blank are not packages.
        {{"gm_ipc_patch_v00.00.09.08.im", "gm_ipc_patch_v00.00.09.08.imgx", "gm_ipc_patch_v00.00.09 08.img",
          "gm_ipc_patch_v00.00.01.08.img"},
         {{8, "gm_ipc_patch_v00.00.01.08.img"}}},
        // A type whose packages are all revision 00 still gets one.
        {{"gm_ipc_patch_v00.00.00.16.img"}, {{16, "gm_ipc_patch_v00.00.00.16.img"}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        auto got = ChoosePackages(c.listed);
        std::vector<std::pair<uint32_t, std::string>> pairs;
        for (const auto& e : got) pairs.emplace_back(e.type, e.file_name);
        EXPECT_EQ(pairs, c.expected);
    }
}

// PackageFolder puts packages under home/UpgradePackage. readme.txt is ignored and 02.08 loses to
// 03.08, leaving types 8 and 21. FindPackage yields nothing for an absent type, and a missing
// folder gives an empty catalogue rather than an error.
TEST(PackageCatalogue, ReadsTheFolderAndFindsByType) {
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("lp-pkg-" + std::to_string(::getpid()));
    fs::create_directories(home / "UpgradePackage");
    for (const char* n : {"gm_ipc_patch_v00.00.02.08.img", "gm_ipc_patch_v00.00.03.08.img",
                          "gm_ipc_patch_v00.00.05.21.img", "readme.txt"})
        std::ofstream(home / "UpgradePackage" / n) << "x";
    const PackageCatalogue cat = LoadPackageCatalogue(PackageFolder(home.string()));
    ASSERT_EQ(cat.entries.size(), 2u);
    EXPECT_EQ(cat.entries[0].version, "v00.00.03.08");
    EXPECT_EQ(cat.entries[0].revision, 3u);
    EXPECT_EQ(cat.entries[1].version, "v00.00.05.21");
    EXPECT_EQ(FindPackage(cat, 21)->file_name, "gm_ipc_patch_v00.00.05.21.img");
    EXPECT_FALSE(FindPackage(cat, 16));
    // The path is built from the version alone, with the fixed prefix and .img extension.
    EXPECT_EQ(PackagePath(cat.folder, "v00.00.03.08"), (home / "UpgradePackage/gm_ipc_patch_v00.00.03.08.img").string());
    EXPECT_TRUE(LoadPackageCatalogue((home / "missing").string()).entries.empty());
    fs::remove_all(home);
}

// Rows are split into at most 8 {start, count} chunks. Below 8 rows there is one chunk. Otherwise
// each chunk gets rows / 8 and the last takes the rest: 20 gives 2 each with a last chunk of 6,
// and 17 gives a last chunk of 3.
TEST(VersionCheckSplit, EightWorkersAtMost) {
    struct Case {
        size_t rows;
        std::vector<RowChunk> chunks;
    } cases[] = {
        {0, {}},
        {1, {{0, 1}}},
        {7, {{0, 7}}},
        {8, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        {20, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 6}}},
        {17, {{0, 2}, {2, 2}, {4, 2}, {6, 2}, {8, 2}, {10, 2}, {12, 2}, {14, 3}}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitVersionCheckRows(c.rows), c.chunks) << c.rows;
}

TEST(BatchPlan, RowDecisionsAndJob) {
    // An empty latest version or an empty current version each stop the plan. A current version
    // equal to or newer than the latest counts as up to date, and only an older one is upgraded.
    EXPECT_EQ(PlanRow("v00.00.02.08", ""), RowPlan::kNoLatest);
    EXPECT_EQ(PlanRow("", "v00.00.03.08"), RowPlan::kNoCurrent);
    EXPECT_EQ(PlanRow("v00.00.03.08", "v00.00.03.08"), RowPlan::kUpToDate);
    EXPECT_EQ(PlanRow("v00.00.04.08", "v00.00.03.08"), RowPlan::kUpToDate);
    EXPECT_EQ(PlanRow("v00.00.02.08", "v00.00.03.08"), RowPlan::kUpgrade);

    // Cells are indexed by the column constants and hold text; the type is parsed from "181".
    DeviceRow r;
    r.cells[kColIp] = "192.168.1.57";
    r.cells[kColCurrentVersion] = "v00.00.02.08";
    r.cells[kColLatestVersion] = "v00.00.03.08";
    r.cells[kColType] = "181";
    UpgradeJob j = MakeUpgradeJob(3, r, "/opt/lp/UpgradePackage/");
    // The job's path is the folder followed by the package name for the latest version.
    EXPECT_EQ(j.path, "/opt/lp/UpgradePackage/gm_ipc_patch_v00.00.03.08.img");
    EXPECT_EQ(j.type, 181u);
    // A recorder is never upgraded: nothing is attempted, not even a connection.
    CameraUpgradeResult res = CameraUpgradeWorker(j, 1, {});
    EXPECT_FALSE(res.attempted);
}

TEST(PackageType, OnlyWellFormedVersionsOfDifferentTypesDiffer) {
    EXPECT_TRUE(PackageTypeDiffers("v00.00.02.08", "gm_ipc_patch_v00.00.03.21.img"));
    EXPECT_FALSE(PackageTypeDiffers("v00.00.02.08", "gm_ipc_patch_v00.00.03.08.img"));
    EXPECT_FALSE(PackageTypeDiffers("v00.00.02.08", "firmware.tar.gz"));  // no version in the name
    EXPECT_FALSE(PackageTypeDiffers("", "gm_ipc_patch_v00.00.03.21.img"));  // camera version unknown
    EXPECT_TRUE(PackageTypeDiffers("v00.00.02.08", "build-v01.02.03.16-final.img"));
}

}  // namespace
}  // namespace lp
