#!/usr/bin/env bash
# Memory of the window's wall over a long run: the main window under a private Xvfb server, in the
# PC namespace of a simulated fleet, plays every camera of the search (64 D1 H.264 sub streams on an
# 8 x 8 wall by default) and samples its resident set every SAMPLE seconds (window_memory.cpp).
# Prints memory per pane and the growth from the end of the first minute to the end.
#   bench/stream/window_memory.sh [BUILD_DIR] [SECONDS] [PANES] [SAMPLE]   (build/release, 600, 64, 30)
# Needs root (network namespaces), Xvfb and ffmpeg (the clip is made here).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
SECS=${2:-600}
N=${3:-64}
SAMPLE=${4:-30}
CAMSIM=$BUILD/sim/camsim
BIN=$BUILD/bench/stream/window_memory
for f in "$CAMSIM" "$BIN"; do [ -x "$f" ] || { echo "missing $f (build camsim and window_memory)" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
((N >= 1 && N <= 64)) || { echo "PANES must be 1-64" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 1; }

PREFIX=lpm$(printf "%06d" $(((RANDOM << 15 | RANDOM) % 1000000)))
WORK=$(mktemp -d /tmp/window_memory.XXXXXX)
. "$ROOT/bench/lib/simfleet.sh"
cleanup() {
  simfleet_cleanup
  rm -rf "$WORK"
}
trap cleanup EXIT

CLIP=$WORK/sub_704x576.h264
simfleet_clip h264 704x576 1000 "$CLIP"
sub_stream() { printf ', "stream": {"sub": {"clip": "%s"}}' "$CLIP"; }
simfleet_json "$N" "$PREFIX" 0 sub_stream >"$WORK/fleet.json"
simfleet_up "$PREFIX" "$WORK/fleet.json"
simfleet_camsim "$WORK/fleet.json"

grid=1
while ((grid * grid < N)); do grid=$((grid + 1)); done
mkdir -p "$WORK/home"
printf '[system]\nfirstuse=0\nshowmode=%d\n' "$grid" >"$WORK/home/config.ini"
echo "load before: $(uptime)"
ip netns exec "$PREFIX-pc" xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  env QT_QPA_PLATFORM=xcb "$BIN" --home "$WORK/home" --cameras "$N" --seconds "$SECS" --sample "$SAMPLE"
echo "load after: $(uptime)"
