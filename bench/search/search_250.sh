#!/usr/bin/env bash
# Search over a large simulated fleet as a line sees it: the cameras answer spread over 0-SPREAD ms and
# the PC's neighbour table is flushed before every run, so every MAC needs an ARP exchange. Each run
# reports the rows listed, the rows with a MAC, the UDP receive-buffer errors the kernel counted in the
# PC's namespace during the run (RcvbufErrors of /proc/net/snmp) and the time from sending the search
# to the last row, as `lanprobe-cli --json search --timing` reports it. Also prints how long the
# network and camsim take to start.
#   bench/search/search_250.sh [BUILD_DIR] [CAMERAS] [RUNS] [SPREAD_MS]
# BUILD_DIR defaults to build/release; CAMERAS to 250; RUNS to 10; SPREAD_MS to 100. WAIT (seconds,
# default 5) is how long each search listens. Needs root (network namespaces).
# Every namespace shares the kernel's neighbour table (net.ipv4.neigh.default.gc_thresh3, 1024 by
# default), and each camera that answers ARP adds an entry for the PC: past about 500 cameras the table
# overflows and MACs go unresolved. RAISE_NEIGH=1 raises the thresholds for the run and restores them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build/release}" && pwd)
N=${2:-250}
RUNS=${3:-10}
SPREAD=${4:-100}
WAIT=${WAIT:-5}
CAMSIM=$BUILD/sim/camsim
CLI=$BUILD/app/lanprobe-cli
for f in "$CAMSIM" "$CLI"; do [ -x "$f" ] || { echo "missing $f (build camsim and lanprobe-cli)" >&2; exit 1; }; done
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
((N >= 1 && N <= 1000)) || { echo "CAMERAS must be 1-1000" >&2; exit 1; }

PREFIX=lpb$(printf "%06d" $(((RANDOM << 15 | RANDOM) % 1000000)))
WORK=$(mktemp -d /tmp/search_bench.XXXXXX)
. "$ROOT/bench/lib/simfleet.sh"
cleanup() {
  simfleet_cleanup
  rm -rf "$WORK"
}
trap cleanup EXIT
if [ "${RAISE_NEIGH:-0}" = 1 ]; then simfleet_raise_neigh; fi
ms_now() { date +%s%3N; }

simfleet_json "$N" "$PREFIX" "$SPREAD" >"$WORK/fleet.json"
jq -e '.cameras | length' "$WORK/fleet.json" >/dev/null

t0=$(ms_now)
simfleet_up "$PREFIX" "$WORK/fleet.json"
t1=$(ms_now)
echo "netlab up, $N cameras: $((t1 - t0)) ms"
simfleet_camsim "$WORK/fleet.json" "$WORK/camsim.jsonl"
t2=$(ms_now)
echo "camsim ready: $((t2 - t1)) ms"

mkdir -p "$WORK/home"
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
rcvbuf_errors() { ip netns exec "$PREFIX-pc" awk '/^Udp:/ { if (!h) { for (i = 1; i <= NF; i++) c[$i] = i; h = 1 } else print $c["RcvbufErrors"] }' /proc/net/snmp; }
declare -a all_rows all_macs all_errors all_last
full=0
for r in $(seq "$RUNS"); do
  ip -n "$PREFIX-pc" neigh flush all
  e0=$(rcvbuf_errors)
  out=$(ip netns exec "$PREFIX-pc" timeout 120 "$CLI" --home "$WORK/home" --yes --json search --wait "$WAIT" --timing 2>"$WORK/cli.err")
  e1=$(rcvbuf_errors)
  [ "$r" -gt 1 ] || sed 's/^/cli: /' "$WORK/cli.err"  # start-up warnings, e.g. a receive buffer smaller than asked
  line=$(grep '"timing"' <<<"$out" | tail -1)
  [ -n "$line" ] || { echo "run $r: no timing line" >&2; exit 1; }
  rows=$(jq '.timing.rows' <<<"$line")
  macs=$(grep '"row"' <<<"$out" | jq -s '[.[] | select(.mac != "")] | length')
  last=$(jq '.timing.last_row_ms' <<<"$line")
  all_rows+=("$rows"); all_macs+=("$macs"); all_errors+=($((e1 - e0))); all_last+=("$last")
  [ "$macs" -eq "$N" ] && full=$((full + 1))
  echo "run $r (cold): rows $rows/$N, with MAC $macs, rcvbuf errors $((e1 - e0)), last row $last ms, last MAC $(jq '.timing.last_mac_ms' <<<"$line") ms"
done
echo "summary: $N cameras, replies spread 0-$SPREAD ms, cold table, $RUNS runs: $full runs with every camera listed with its MAC;" \
     "rows min $(printf '%s\n' "${all_rows[@]}" | sort -n | head -1), rcvbuf errors total $(IFS=+; echo $((${all_errors[*]})))," \
     "last row median $(median "${all_last[@]}") ms, max $(printf '%s\n' "${all_last[@]}" | sort -n | tail -1) ms"

t3=$(ms_now)
simfleet_cleanup
echo "camsim stop + netlab down: $(( $(ms_now) - t3 )) ms"
