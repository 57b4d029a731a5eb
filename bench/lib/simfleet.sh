# Sourced by the benchmark scripts: the simulated fleet they measure against.
#
#   simfleet_json N PREFIX [SPREAD_MS] [CAMERA_EXTRA]  print a fleet file of N cameras (1-1000) on the
#       namespace network PREFIX: PC 192.168.1.10/16, cameras 192.168.1.20 upward (200 per third octet,
#       all in one /16), unique MACs 02:00:00:00:HH:LL; replies spread over 0-SPREAD_MS ms. CAMERA_EXTRA
#       names a function called with the camera's index that prints extra JSON fields (", ...") or nothing.
#   simfleet_up PREFIX FLEET       build the namespace network (tests/net/netlab); removed by simfleet_cleanup
#   simfleet_camsim FLEET [LOG]    start camsim on FLEET and wait (up to 60 s) until every camera listens;
#       sets CAMSIM_PID
#   simfleet_raise_neigh           raise the kernel's neighbour-table limits for the run (restored by
#       simfleet_cleanup). Every namespace counts against one limit (gc_thresh3, 1024 by default), and
#       each camera that talks TCP to the PC holds an entry for the PC beside the PC's entry for it: a
#       simulator's cost (2 entries a camera), where a station holds one per camera.
#   simfleet_cleanup               stop camsim and remove the network; call it from the EXIT trap
# Needs CAMSIM (the camsim binary) and WORK (a scratch directory) set by the caller.

SIMFLEET_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
SIMFLEET_NETLAB=$SIMFLEET_ROOT/tests/net/netlab
SIMFLEET_PREFIX=
SIMFLEET_NEIGH=
CAMSIM_PID=

simfleet_json() {
  local n=$1 prefix=$2 spread=${3:-0} extra=${4:-} i more
  printf '{"netns_prefix": "%s", "reply_spread_ms": %d, "pc": {"addresses": ["192.168.1.10/16"]}, "cameras": [\n' \
    "$prefix" "$spread"
  for ((i = 0; i < n; i++)); do
    more=""
    [ -z "$extra" ] || more=$("$extra" "$i")
    printf '%s{"id": "c%d", "ip": "192.168.%d.%d/16", "mac": "02:00:00:00:%02x:%02x", "type": 81, "name": "CAM%d"%s}\n' \
      "$( ((i)) && echo ,)" "$i" $((1 + i / 200)) $((20 + i % 200)) $((i / 256)) $((i % 256)) "$i" "$more"
  done
  printf ']}\n'
}

simfleet_up() {
  SIMFLEET_PREFIX=$1
  "$SIMFLEET_NETLAB" up "$1" "$2"
}

simfleet_camsim() {
  local fleet=$1 log=${2:-/dev/null} i
  rm -f "$WORK/ready"
  "$CAMSIM" --fleet "$fleet" --log "$log" --ready-file "$WORK/ready" 2>"$WORK/camsim.err" &
  CAMSIM_PID=$!
  for ((i = 0; i < 1200; i++)); do
    [ -e "$WORK/ready" ] && return 0
    kill -0 "$CAMSIM_PID" 2>/dev/null || { cat "$WORK/camsim.err" >&2; CAMSIM_PID=; return 1; }
    sleep 0.05
  done
  echo "camsim not ready after 60 s" >&2
  return 1
}

simfleet_raise_neigh() {
  SIMFLEET_NEIGH=$(sysctl -n net.ipv4.neigh.default.gc_thresh1 net.ipv4.neigh.default.gc_thresh2 net.ipv4.neigh.default.gc_thresh3 | tr '\n' ' ')
  sysctl -q -w net.ipv4.neigh.default.gc_thresh1=8192 net.ipv4.neigh.default.gc_thresh2=16384 net.ipv4.neigh.default.gc_thresh3=32768
}

simfleet_cleanup() {
  if [ -n "$SIMFLEET_NEIGH" ]; then
    local g1 g2 g3
    read -r g1 g2 g3 <<<"$SIMFLEET_NEIGH"
    sysctl -q -w net.ipv4.neigh.default.gc_thresh1="$g1" net.ipv4.neigh.default.gc_thresh2="$g2" net.ipv4.neigh.default.gc_thresh3="$g3"
    SIMFLEET_NEIGH=
  fi
  if [ -n "$CAMSIM_PID" ]; then kill -TERM "$CAMSIM_PID" 2>/dev/null || true; wait "$CAMSIM_PID" 2>/dev/null || true; fi
  CAMSIM_PID=
  [ -z "$SIMFLEET_PREFIX" ] || "$SIMFLEET_NETLAB" down "$SIMFLEET_PREFIX" || true
  SIMFLEET_PREFIX=
}

# A camera-like clip of 250 pictures (25 fps, no B-frames, a key frame every 25 pictures, headers
# before every key frame, so the clip may be looped or concatenated), made with ffmpeg.
#   simfleet_clip h264|h265 WxH KBPS OUT
simfleet_clip() {
  local enc
  if [[ $1 == h265 ]]; then
    enc=(-c:v libx265 -x265-params bframes=0:keyint=25:min-keyint=25:scenecut=0:repeat-headers=1:log-level=error -f hevc)
  else
    enc=(-c:v libx264 -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 -x264-params repeat-headers=1 -f h264)
  fi
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" -frames:v 250 \
    -pix_fmt yuv420p -preset veryfast -b:v "$3k" -maxrate "$3k" -bufsize "$3k" "${enc[@]}" "$4"
}
