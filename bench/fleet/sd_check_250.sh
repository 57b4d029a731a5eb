#!/usr/bin/env bash
# SD check and alarm voice over a large simulated fleet of which some cameras accept the connection and
# never answer (camsim fault FAULT, default "cmd_silent"): time from the end of the search to the end of
# the operation (every row asked, connections held 2000 ms after the last request and closed), as
# reported by `lanprobe-cli --json sd-check|alarm-voice on --all --timing`. Runs the bounded concurrent
# operations and, beside them for at most 250 cameras (or with SERIAL=1), the SD check one camera at a
# time (--limit 1). Also reports camsim's CPU time per operation: the simulator runs on this machine too.
#   bench/fleet/sd_check_250.sh [BUILD_DIR] [CAMERAS] [SILENT] [RUNS]
# BUILD_DIR defaults to build/release; CAMERAS to 250; SILENT to 10; RUNS to 3. Needs root.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
N=${2:-250}
SILENT=${3:-10}
RUNS=${4:-3}
CAMSIM=$BUILD/sim/camsim
CLI=$BUILD/app/lanprobe-cli
for f in "$CAMSIM" "$CLI"; do [ -x "$f" ] || { echo "missing $f (build camsim and lanprobe-cli)" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
((N >= 1 && N <= 1000 && SILENT <= N)) || { echo "CAMERAS must be 1-1000, SILENT at most CAMERAS" >&2; exit 1; }

PREFIX=lpf$(printf "%06d" $(((RANDOM << 15 | RANDOM) % 1000000)))
WORK=$(mktemp -d /tmp/sd_check_bench.XXXXXX)
. "$ROOT/bench/lib/simfleet.sh"
cleanup() {
  simfleet_cleanup
  rm -rf "$WORK"
}
trap cleanup EXIT
# Past about 250 cameras the simulated network needs more neighbour entries than the kernel allows.
((N <= 250)) || simfleet_raise_neigh

# The silent ones spread evenly over the list.
silent_fault() {
  if ((SILENT > 0 && $1 % (N / SILENT) == N / SILENT / 2 && $1 / (N / SILENT) < SILENT)); then echo ", \"faults\": [\"${FAULT:-cmd_silent}\"]"; fi
}
simfleet_json "$N" "$PREFIX" 0 silent_fault >"$WORK/fleet.json"
echo "fleet: $N cameras, $(jq '[.cameras[] | select(.faults)] | length' "$WORK/fleet.json") are silent (${FAULT:-cmd_silent})"

simfleet_up "$PREFIX" "$WORK/fleet.json"
simfleet_camsim "$WORK/fleet.json"

mkdir -p "$WORK/home"
printf "[system]\nfirstuse=0\n" >"$WORK/home/config.ini"
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
camsim_ms() { awk -v hz="$(getconf CLK_TCK)" '{ printf "%d", ($14 + $15) * 1000 / hz }' "/proc/$CAMSIM_PID/stat"; }
# run LABEL LIMIT KEY ARGS...: RUNS runs of lanprobe-cli ARGS, the median of .timing.KEY
run() {
  local label=$1 limit=$2 key=$3 runs=$RUNS ms=() sim=() r out line c0
  shift 3
  ((limit > 1)) || runs=1  # one after another takes minutes
  for r in $(seq "$runs"); do
    c0=$(camsim_ms)
    out=$(ip netns exec "$PREFIX-pc" timeout 900 "$CLI" --home "$WORK/home" --json "$@" --timing --limit "$limit" || true)
    line=$(grep '"timing"' <<<"$out" | tail -1)
    [ -n "$line" ] || { echo "$label limit $limit run $r: no timing line" >&2; exit 1; }
    sim+=($(($(camsim_ms) - c0)))
    echo "$label limit $limit run $r: $line, camsim cpu ${sim[-1]} ms (search included)"
    ms+=("$(jq ".timing.$key" <<<"$line")")
  done
  echo "$label limit $limit: median of $runs runs: $(median "${ms[@]}") ms from the end of the search to the end;" \
       "camsim cpu median $(median "${sim[@]}") ms"
}
run "sd check" 32 sd_check_ms sd-check
run "alarm voice on" 32 alarm_voice_ms alarm-voice on --all
if ((N <= 250)) || [ "${SERIAL:-0}" = 1 ]; then run "sd check" 1 sd_check_ms sd-check; fi
