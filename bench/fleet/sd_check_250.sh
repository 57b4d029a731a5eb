#!/usr/bin/env bash
# SD check over a large simulated fleet of which some cameras accept the connection and never answer:
# time from the end of the search to the end of the check (every row asked, connections held 2000 ms
# after the last request and closed), as reported by `lanprobe-cli --json sd-check --timing`. Runs the
# bounded concurrent check and, beside it, the one-camera-at-a-time order (--limit 1).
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

# The silent ones spread evenly over the list.
silent_fault() {
  if ((SILENT > 0 && $1 % (N / SILENT) == N / SILENT / 2 && $1 / (N / SILENT) < SILENT)); then echo ', "faults": ["sd_silent"]'; fi
}
simfleet_json "$N" "$PREFIX" 0 silent_fault >"$WORK/fleet.json"
echo "fleet: $N cameras, $(jq '[.cameras[] | select(.faults)] | length' "$WORK/fleet.json") never answer GetSdInfo"

simfleet_up "$PREFIX" "$WORK/fleet.json"
simfleet_camsim "$WORK/fleet.json"

mkdir -p "$WORK/home"
printf "[system]\nfirstuse=0\n" >"$WORK/home/config.ini"
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for limit in 32 1; do
  runs=$RUNS
  ((limit > 1)) || runs=1  # one after another takes minutes
  ms=()
  for r in $(seq "$runs"); do
    out=$(ip netns exec "$PREFIX-pc" timeout 900 "$CLI" --home "$WORK/home" --json sd-check --timing --limit "$limit" || true)
    line=$(grep '"timing"' <<<"$out" | tail -1)
    [ -n "$line" ] || { echo "limit $limit run $r: no timing line" >&2; exit 1; }
    echo "limit $limit run $r: $line"
    ms+=("$(jq '.timing.sd_check_ms' <<<"$line")")
  done
  echo "limit $limit: median of $runs runs: $(median "${ms[@]}") ms from the end of the search to the end of the check"
done
