#!/usr/bin/env bash
# Search over a large simulated fleet: time from sending the search to the last row and to the last
# row with a MAC address, as reported by `lanprobe-cli --json search --timing`; medians of several
# runs with a cold and with a warm ARP cache. Also prints how long the network and camsim take to start.
#   bench/search/search_250.sh [BUILD_DIR] [CAMERAS] [RUNS]
# BUILD_DIR defaults to build/release; CAMERAS to 250; RUNS to 5. Needs root (network namespaces).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
N=${2:-250}
RUNS=${3:-5}
NETLAB=$ROOT/tests/net/netlab
CAMSIM=$BUILD/sim/camsim
CLI=$BUILD/app/lanprobe-cli
for f in "$CAMSIM" "$CLI"; do [ -x "$f" ] || { echo "missing $f (build camsim and lanprobe-cli)" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
((N >= 1 && N <= 1000)) || { echo "CAMERAS must be 1-1000" >&2; exit 1; }

PREFIX=lpb$(printf "%06d" $(((RANDOM << 15 | RANDOM) % 1000000)))
WORK=$(mktemp -d /tmp/search_bench.XXXXXX)
CAMSIM_PID=
cleanup() {
  if [ -n "$CAMSIM_PID" ]; then kill -TERM "$CAMSIM_PID" 2>/dev/null || true; wait "$CAMSIM_PID" 2>/dev/null || true; fi
  "$NETLAB" down "$PREFIX" || true
  rm -rf "$WORK"
}
trap cleanup EXIT
ms_now() { date +%s%3N; }

# PC 192.168.1.10/16; cameras from 192.168.1.20 upward (200 per third octet), all in one /16, so every
# camera is on-link for the PC's ARP resolution. MACs are unique.
{
  printf '{"netns_prefix": "%s", "pc": {"addresses": ["192.168.1.10/16"]}, "cameras": [\n' "$PREFIX"
  for ((i = 0; i < N; i++)); do
    printf '%s{"id": "c%d", "ip": "192.168.%d.%d/16", "mac": "02:00:00:00:%02x:%02x", "type": 81, "name": "CAM%d"}\n' \
      "$( ((i)) && echo ,)" "$i" $((1 + i / 200)) $((20 + i % 200)) $((i / 256)) $((i % 256)) "$i"
  done
  printf ']}\n'
} >"$WORK/fleet.json"
jq -e '.cameras | length' "$WORK/fleet.json" >/dev/null

t0=$(ms_now)
"$NETLAB" up "$PREFIX" "$WORK/fleet.json"
t1=$(ms_now)
echo "netlab up, $N cameras: $((t1 - t0)) ms"

"$CAMSIM" --fleet "$WORK/fleet.json" --log "$WORK/camsim.jsonl" --ready-file "$WORK/ready" 2>"$WORK/camsim.err" &
CAMSIM_PID=$!
for _ in $(seq 600); do
  [ -e "$WORK/ready" ] && break
  kill -0 "$CAMSIM_PID" 2>/dev/null || { cat "$WORK/camsim.err" >&2; exit 1; }
  sleep 0.05
done
[ -e "$WORK/ready" ] || { echo "camsim not ready after 30 s" >&2; exit 1; }
t2=$(ms_now)
echo "camsim ready: $((t2 - t1)) ms"

mkdir -p "$WORK/home"
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Each run is done twice: "cold" right after flushing the PC's neighbour table (every MAC needs an ARP
# exchange, as in the first search after the cameras boot) and "warm" right after it (MACs cached).
declare -A rows last_row last_mac
for r in $(seq "$RUNS"); do
  for kind in cold warm; do
    [ "$kind" = warm ] || ip -n "$PREFIX-pc" neigh flush all
    out=$(ip netns exec "$PREFIX-pc" timeout 60 "$CLI" --home "$WORK/home" --yes --json search --wait 5 --timing)
    line=$(grep '"timing"' <<<"$out" | tail -1)
    [ -n "$line" ] || { echo "run $r ($kind): no timing line" >&2; exit 1; }
    rows[$kind]+=" $(jq '.timing.rows' <<<"$line")"
    last_row[$kind]+=" $(jq '.timing.last_row_ms' <<<"$line")"
    last_mac[$kind]+=" $(jq '.timing.last_mac_ms' <<<"$line")"
    echo "run $r $kind: $line"
  done
done
for kind in cold warm; do
  # shellcheck disable=SC2086 # the lists are space-separated numbers
  echo "median of $RUNS $kind runs: rows $(median ${rows[$kind]}), to last row $(median ${last_row[$kind]}) ms," \
       "to last MAC $(median ${last_mac[$kind]}) ms"
done

t3=$(ms_now)
kill -TERM "$CAMSIM_PID"; wait "$CAMSIM_PID" || true; CAMSIM_PID=
"$NETLAB" down "$PREFIX"
echo "camsim stop + netlab down: $(( $(ms_now) - t3 )) ms"
