#!/usr/bin/env bash
# The device list with 1000 rows arriving, under a private Xvfb server (see list_bench.cpp).
#   bench/window/list_bench.sh [BUILD_DIR] [ROWS] [SPREAD_MS] [RUNS]   (build/release, 1000, 1000, 5)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
BIN=$BUILD/bench/window/list_bench
[ -x "$BIN" ] || { echo "missing $BIN (build list_bench)" >&2; exit 1; }
echo "load: $(uptime)"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$BIN" "${2:-1000}" "${3:-1000}" "${4:-5}"
