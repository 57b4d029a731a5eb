// camsim: runs every camera of a fleet file in one process, each camera's sockets made by a thread that
// entered the camera's network namespace.
//   camsim --fleet FLEET.json [--log LOG.jsonl] [--ready-file FILE]
// Once every camera listens it writes "ready" to FILE (or prints it on stdout), so callers wait for
// that instead of sleeping. SIGTERM or SIGINT stops it cleanly (exit 0).
#include "sim/command_server.h"
#include "sim/discovery_responder.h"
#include "sim/fleet.h"
#include "sim/start_gate.h"
#include "sim/stream_server.h"

#include <signal.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lp::sim;

struct Args {
    std::string fleet, log, ready_file;
};

bool ParseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        std::string k = argv[i];
        if (i + 1 >= argc) return false;
        if (k == "--fleet") a.fleet = argv[++i];
        else if (k == "--log") a.log = argv[++i];
        else if (k == "--ready-file") a.ready_file = argv[++i];
        else return false;
    }
    return !a.fleet.empty();
}

bool WriteReady(const std::string& path) {
    if (path.empty()) {
        std::printf("ready\n");
        std::fflush(stdout);
        return true;
    }
    // Written under another name and renamed, so a waiter never sees a half-written file.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp);
        out << "ready\n";
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, args)) {
        std::fprintf(stderr, "usage: camsim --fleet FLEET.json [--log LOG.jsonl] [--ready-file FILE]\n");
        return 2;
    }

    // Blocked before any thread starts, so only the main thread's sigwait sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Fleet fleet;
    std::string error;
    if (!LoadFleet(args.fleet, fleet, error)) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        return 1;
    }
    std::vector<DiscoverySettings> settings;
    try {
        for (const auto& cam : fleet.cameras) {
            settings.push_back(ReadDiscoverySettings(*cam, fleet.pc_addresses));
            settings.back().reply_spread_ms = fleet.reply_spread_ms;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "camsim: fleet file: %s\n", e.what());
        return 1;
    }
    SimLog log(args.log);
    for (auto& cam : fleet.cameras) cam->log = &log;

    StartGate gate(fleet.cameras.size());
    std::vector<std::jthread> threads;
    threads.reserve(fleet.cameras.size());
    for (size_t i = 0; i < fleet.cameras.size(); ++i) {
        SimCamera& cam = *fleet.cameras[i];
        // StartInNetns drops the body without running it when the namespace cannot be entered; the
        // ticket dies with the body either way and reports a camera that never got to start.
        auto ticket = std::make_shared<StartTicket>(gate, cam.id);
        threads.push_back(StartInNetns(cam, [&cam, ticket, s = settings[i]](std::stop_token stop) {
            DiscoveryResponder responder(cam, s);
            std::string why;
            if (!responder.Open(why)) {
                ticket->Fail("camera " + cam.id + ": " + why);
                return;
            }
            // Null until the command port exists; discovery works without it.
            std::unique_ptr<CommandServer> command = StartCommandServer(cam);
            std::unique_ptr<StreamServer> stream = StartStreamServer(cam, command.get());
            cam.LogEvent({{"event", "listening"}, {"ip", cam.ip}, {"command_port", command != nullptr}});
            ticket->Succeed();
            responder.Serve(stop);
        }));
    }

    // Bounded: a camera whose thread hangs while starting must not hang camsim and its caller.
    const int start_ms = 30000 + 100 * static_cast<int>(fleet.cameras.size());
    error = gate.Wait(start_ms);
    if (!error.empty()) {
        std::fprintf(stderr, "camsim: %s\n", error.c_str());
        std::fflush(stderr);
        if (!gate.AllReported()) std::_Exit(1);  // a hung thread cannot be joined
        for (auto& t : threads) t.request_stop();
        return 1;
    }
    if (!WriteReady(args.ready_file)) {
        std::fprintf(stderr, "camsim: cannot write %s\n", args.ready_file.c_str());
        for (auto& t : threads) t.request_stop();
        return 1;
    }

    int sig = 0;
    sigwait(&stop_signals, &sig);
    for (auto& t : threads) t.request_stop();
    threads.clear();  // joins
    log.Write({{"event", "stopped"}, {"signal", sig == SIGTERM ? "SIGTERM" : "SIGINT"}});
    return 0;
}
