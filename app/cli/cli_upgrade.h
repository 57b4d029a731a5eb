// `lanprobe-cli versions`, `upgrade IP FILE` and `upgrade-all [--verify]`: the firmware operations
// of the main window without a window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

struct CliFrontOptions {
    std::string home;
    bool yes = false;
    bool json = false;
};

// Search, then the version check; prints every row with its versions and colour.
int RunVersionsCli(const CliFrontOptions& g, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err);
// One camera: its version, then the upload of FILE with progress. Exit 0 when the camera accepted it.
int RunUpgradeCli(const CliFrontOptions& g, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err);
// Search, version check, batch upgrade; --verify waits for the upgraded cameras to come back,
// searches and checks again and reports old version, new version and result per camera.
int RunUpgradeAllCli(const CliFrontOptions& g, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

}  // namespace lp
