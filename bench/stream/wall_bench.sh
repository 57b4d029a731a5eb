#!/usr/bin/env bash
# Wall benchmark: one lanprobe-cli process plays N simulated cameras' sub streams on an offscreen
# 1920x1080 wall (k = 8 gives the 240 x 135 panes of a full wall) and reports frames drawn per pane
# per second, CPU in total, per stream and per frame (decode, draw, receive, other), the time from
# play-all to each pane's first picture, peak RSS and RSS growth after the first 10 s.
# In the same run, side by side: the wall as it runs (play steps on the shared pool of one worker
# per core, decoder planes scaled straight into the panes), the same wall with a play worker of its
# own for every pane (`--thread-per-pane`), the wall on the packed path (`--packed`: YUY2 first,
# then scaled), and the decode-only limit of an N-pane wall (bench/media/decode_limit: N decoder
# contexts fed in turn on every core, nothing received or drawn), flat out and at 25 fps a pane.
#
#   bench/stream/wall_bench.sh [BUILD_DIR] [SECONDS] [CASES]   (default build/release, 30 s)
#   CASES: space-separated codec:size:panes, default "h264:704x576:16 h264:704x576:64
#          h264:352x288:16 h264:352x288:64 h265:704x576:64"
#   MODES: which walls, default "planar threads packed"; MODES="planar": only the wall as it runs
#          (long runs).
#   KEEP=/tmp/wall: keep each wall's whole output (per second and per pane) in /tmp/wall.<...>.txt
#   PROFILE=/tmp/wall: also record each wall run with `perf record -e cpu-clock` into
#          /tmp/wall.<codec>.<size>.<panes>.<planar|threads|packed> (read with `perf report -i ... --sort dso,sym`)
#
# Cameras live on loopback addresses 127.0.77.1 ... (ports 5505/5506), served by one camsim.
# The clips are camera-like H.264 (25 fps, no B-frames, GOP 25, headers before every key frame),
# made here with ffmpeg. Use a Release build; the machine should be otherwise idle (check `uptime`
# in the output: camsim itself also runs on this machine).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build/release}
SECONDS_RUN=${2:-30}
CASES=${3:-"h264:704x576:16 h264:704x576:64 h264:352x288:16 h264:352x288:64 h265:704x576:64"}
CLI=$BUILD/app/lanprobe-cli
CAMSIM=$BUILD/sim/camsim
LIMIT=$BUILD/bench/media/decode_limit
[[ -x $CLI && -x $CAMSIM && -x $LIMIT ]] || { echo "build lanprobe-cli, camsim and decode_limit in $BUILD first" >&2; exit 2; }
WORK=$(mktemp -d /tmp/wall_bench.XXXXXX)
. "$ROOT/bench/lib/simfleet.sh"
SIM_PID=
cleanup() { [[ -n $SIM_PID ]] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

simfleet_clip h264 704x576 1000 "$WORK/sub_704x576.h264"
simfleet_clip h264 352x288 512 "$WORK/sub_352x288.h264"
simfleet_clip h265 704x576 1000 "$WORK/sub_704x576.h265"

# CPU ms per frame of ffmpeg decoding one clip on one thread. The clip is repeated 8 times (2000
# frames; an Annex-B stream with headers before every key frame may simply be concatenated).
ffmpeg_ms_per_frame() {
  local t looped=$WORK/looped.${1##*.}
  : > "$looped"
  for _ in 1 2 3 4 5 6 7 8; do cat "$1" >> "$looped"; done
  t=$( { /usr/bin/time -f "%U %S" ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$looped" \
        -f null - ; } 2>&1 | tail -1)
  awk -v t="$t" 'BEGIN { split(t, a, " "); printf "%.3f", (a[1] + a[2]) * 1000 / 2000 }'
}

run() { # count clip label codec
  local n=$1 clipfile=$2 label=$3 codec=$4 grid ips=() i
  grid=$(( n <= 16 ? 4 : 8 ))
  {
    echo '{"cameras": ['
    for ((i = 1; i <= n; i++)); do
      printf '  {"id": "b%02d", "ip": "127.0.77.%d", "stream": {"audio": {"enabled": false}, "sub": {"clip": "%s"}}}%s\n' \
        "$i" "$i" "$clipfile" "$([[ $i -lt $n ]] && echo ,)"
      ips+=("127.0.77.$i")
    done
    echo ']}'
  } > "$WORK/fleet.json"
  simfleet_camsim "$WORK/fleet.json" || { echo "camsim did not start" >&2; exit 1; }
  SIM_PID=$CAMSIM_PID
  echo "=== $label: $n panes on a ${grid}x${grid} wall, ${SECONDS_RUN} s"
  echo "load before: $(uptime)"
  local limit
  "$LIMIT" "$clipfile" "$codec" "$n" 15 > "$WORK/limit.out"
  sed 's/^/  /' "$WORK/limit.out"
  limit=$(sed -n 's/^decode limit cpu per frame: \([0-9.]*\) ms.*/\1/p' "$WORK/limit.out")
  "$LIMIT" "$clipfile" "$codec" "$n" 15 25 > "$WORK/limit25.out"
  echo "  at 25 fps a pane: $(sed -n 's/^decode limit cpu per frame: //p' "$WORK/limit25.out")"
  for mode in ${MODES:-planar threads packed}; do
  echo "--- wall, $mode"
  local flags=()
  [[ $mode == packed ]] && flags=(--packed)
  [[ $mode == threads ]] && flags=(--thread-per-pane)
  local sim_cpu0 sim_cpu1
  sim_cpu0=$(awk '{print $14 + $15}' "/proc/$SIM_PID/stat")
  # What else runs on the machine half-way through (the wall itself shows as lanprobe-cli).
  local sampler
  ( sleep $((SECONDS_RUN / 2)); top -bn1 -w 100 | sed -n '7,12p' > "$WORK/top.txt" ) &
  sampler=$!
  local prof=()
  [[ -n ${PROFILE:-} ]] && prof=(perf record -q -e cpu-clock -F 499 -o "$PROFILE.$codec.$size.$n.$mode" --)
  "${prof[@]}" "$CLI" wall --grid "$grid" --seconds "$SECONDS_RUN" "${flags[@]}" "${ips[@]}" > "$WORK/wall.out"
  wait "$sampler" || true
  sim_cpu1=$(awk '{print $14 + $15}' "/proc/$SIM_PID/stat")
  grep -E '^(summary|fps per pane|cpu|open|peak rss|first picture|rss|lag)' "$WORK/wall.out"
  [[ -n ${KEEP:-} ]] && cp "$WORK/wall.out" "$KEEP.$codec.$size.$n.$mode.txt"
  echo "top half-way:"; sed 's/^/  /' "$WORK/top.txt"
  echo "camsim cpu meanwhile: $(awk -v a="$sim_cpu0" -v b="$sim_cpu1" -v s="$SECONDS_RUN" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { printf "%.1f %% of one core", (b - a) / hz / s * 100 }')"
  local ours
  ours=$(sed -n 's/^cpu per frame: \([0-9.]*\) ms.*/\1/p' "$WORK/wall.out")
  echo "wall ($mode) cpu per frame / decode-only limit: $(awk -v a="$ours" -v b="$limit" 'BEGIN { printf "%.2f", a / b }') (target <= 1.15)"
  sim_cpu0=$(awk '{print $14 + $15}' "/proc/$SIM_PID/stat")
  done
  local ff
  ff=$(ffmpeg_ms_per_frame "$clipfile")
  echo "ffmpeg -threads 1, one stream: $ff ms CPU per frame"
  echo "load after: $(uptime)"
  kill "$SIM_PID"; wait "$SIM_PID" 2>/dev/null || true; SIM_PID=
}

for c in $CASES; do
  IFS=: read -r codec size n <<< "$c"
  run "$n" "$WORK/sub_$size.$codec" "${codec^^} $size" "$codec"
done
