// `lanprobe-cli play` and `lanprobe-cli wall`: live streams of simulated or real cameras drawn into
// an offscreen wall, with per-second counts, what ended each stream and optionally a PNG of the
// result. `wall` is also the wall benchmark: it reports CPU, CPU per stream and per frame (decode,
// draw, receive) and peak memory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lp {

// args: IP[:PORT] [--stream 0|1] [--seconds N] [--snapshot FILE.png] [--listen]. Exit status.
int RunPlayCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// args: --grid K [--seconds N] [--snapshot FILE.png] [--size WxH] [--stream 0|1] IP[:PORT]...
int RunWallCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace lp
