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
NETLAB=$ROOT/tests/net/netlab
CAMSIM=$BUILD/sim/camsim
CLI=$BUILD/app/lanprobe-cli
for f in "$CAMSIM" "$CLI"; do [ -x "$f" ] || { echo "missing $f (build camsim and lanprobe-cli)" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
((N >= 1 && N <= 1000 && SILENT <= N)) || { echo "CAMERAS must be 1-1000, SILENT at most CAMERAS" >&2; exit 1; }

PREFIX=lpf$(printf "%06d" $(((RANDOM << 15 | RANDOM) % 1000000)))
WORK=$(mktemp -d /tmp/sd_check_bench.XXXXXX)
CAMSIM_PID=
cleanup() {
  if [ -n "$CAMSIM_PID" ]; then kill -TERM "$CAMSIM_PID" 2>/dev/null || true; wait "$CAMSIM_PID" 2>/dev/null || true; fi
  "$NETLAB" down "$PREFIX" || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# Cameras as in bench/search: 192.168.x.y/16, unique MACs; the silent ones spread evenly over the list.
{
  printf '{"netns_prefix": "%s", "pc": {"addresses": ["192.168.1.10/16"]}, "cameras": [\n' "$PREFIX"
  for ((i = 0; i < N; i++)); do
    faults=""
    if ((SILENT > 0 && i % (N / SILENT) == N / SILENT / 2 && i / (N / SILENT) < SILENT)); then faults=', "faults": ["sd_silent"]'; fi
    printf '%s{"id": "c%d", "ip": "192.168.%d.%d/16", "mac": "02:00:00:00:%02x:%02x", "type": 81, "name": "CAM%d"%s}\n' \
      "$( ((i)) && echo ,)" "$i" $((1 + i / 200)) $((20 + i % 200)) $((i / 256)) $((i % 256)) "$i" "$faults"
  done
  printf ']}\n'
} >"$WORK/fleet.json"
echo "fleet: $N cameras, $(jq '[.cameras[] | select(.faults)] | length' "$WORK/fleet.json") never answer GetSdInfo"

"$NETLAB" up "$PREFIX" "$WORK/fleet.json"
"$CAMSIM" --fleet "$WORK/fleet.json" --ready-file "$WORK/ready" 2>"$WORK/camsim.err" &
CAMSIM_PID=$!
for _ in $(seq 600); do
  [ -e "$WORK/ready" ] && break
  kill -0 "$CAMSIM_PID" 2>/dev/null || { cat "$WORK/camsim.err" >&2; exit 1; }
  sleep 0.05
done
[ -e "$WORK/ready" ] || { echo "camsim not ready after 30 s" >&2; exit 1; }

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
