// One group ("色彩/码流/帧率参数", five frames a camera) copied to a fleet of simulated cameras of
// which some cannot be reached: wall time of the bounded concurrent run and of a one-at-a-time run.
//   bench_apply_all [CAMERAS] [UNREACHABLE]      (defaults 250 and 10; needs root)
// Runs inside a network namespace of its own: reachable cameras listen on 127.0.x.y:5505 in-process;
// unreachable ones are on a subnet routed into loopback that drops every packet, so each connect waits
// the full 4 s like a camera that is switched off.
#include "config_ui/apply_all.h"
#include "sim/command_server.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace lp;

namespace {

double RunOnce(const std::vector<std::string>& rows, size_t concurrency, ApplyAllResult* out) {
    ParamValues v;
    v.colour.brightness = 2;
    ApplyAllOptions opt;
    opt.concurrency = concurrency;
    auto t0 = std::chrono::steady_clock::now();
    *out = RunApplyAll(ParamGroup::kColour, rows, "", GroupFrames(ParamGroup::kColour, v, {}), opt);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int total = argc > 1 ? std::atoi(argv[1]) : 250;
    const int dead = argc > 2 ? std::atoi(argv[2]) : 10;
    if (total < 1 || total > 2000 || dead < 0 || dead > total) {
        std::fprintf(stderr, "usage: bench_apply_all [CAMERAS 1-2000] [UNREACHABLE]\n");
        return 2;
    }
    const std::string ns = "lpaa" + std::to_string(::getpid());
    auto sh = [](const std::string& c) { return std::system(c.c_str()); };
    if (sh("ip netns add " + ns) != 0) {
        std::fprintf(stderr, "needs root and iproute2\n");
        return 77;
    }
    struct Cleanup {
        std::string ns;
        ~Cleanup() { std::system(("ip netns del " + ns).c_str()); }
    } cleanup{ns};
    // 10.213/16 is routed into loopback, where no address of it exists: every packet is dropped
    // without an answer.
    if (sh("ip -n " + ns + " link set lo up") || sh("ip -n " + ns + " route add 10.213.0.0/16 dev lo") ||
        !sim::EnterNetns(ns)) {
        std::fprintf(stderr, "cannot set up namespace %s\n", ns.c_str());
        return 1;
    }

    sim::SimLog log("/dev/null");
    std::vector<std::unique_ptr<sim::SimCamera>> cams;
    std::vector<std::unique_ptr<sim::CommandServer>> servers;
    std::vector<std::string> rows;
    const int live = total - dead;
    for (int i = 0; i < total; ++i) {
        // Unreachable cameras spread through the list.
        const bool unreachable = dead > 0 && i % (total / dead) == (total / dead) / 2 && (i / (total / dead)) < dead;
        if (unreachable) {
            rows.push_back("10.213.1." + std::to_string(1 + i % 250));
            continue;
        }
        auto cam = std::make_unique<sim::SimCamera>();
        cam->id = "c" + std::to_string(i);
        cam->ip = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
        cam->entry = {{"command_port", 5505}};
        cam->log = &log;
        auto s = sim::StartCommandServer(*cam);
        if (!s) {
            std::fprintf(stderr, "camera %s did not start\n", cam->ip.c_str());
            return 1;
        }
        rows.push_back(cam->ip);
        servers.push_back(std::move(s));
        cams.push_back(std::move(cam));
    }
    std::printf("fleet: %d cameras, %zu reachable, %zu unreachable; 4 s connect wait, 2000 ms hold\n", total,
                servers.size(), rows.size() - servers.size());
    (void)live;

    ApplyAllResult r;
    const double conc = RunOnce(rows, kFleetConcurrency, &r);
    std::printf("concurrent (%zu in flight): %.2f s, %zu sent, %zu not reached\n", kFleetConcurrency, conc, r.sent,
                r.unreached.size());
    const double seq = RunOnce(rows, 1, &r);
    std::printf("one at a time:            %.2f s, %zu sent, %zu not reached\n", seq, r.sent, r.unreached.size());
    std::printf("target: within 5 s -> %s\n", conc <= 5.0 ? "met" : "missed");
    return 0;
}
