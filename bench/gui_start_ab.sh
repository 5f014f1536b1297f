#!/usr/bin/env bash
# Start time of the desktop window of two builds, paired: from the spawn to
# the moment the main window maps, and to the moment it shows drawn content
# (bench/x_start_timer.py), and the processor time it had used by then, on
# an X server of its own, in alternating rounds (odd rounds A first, even
# rounds B first), each start pinned to the same processors; then the min and
# median of each build, the median of the pairs' ratios A/B, and the
# machine's load.
#
#   bench/gui_start_ab.sh BUILD_A BUILD_B [DISPLAY_NUMBER]
#
#   ROUNDS=9   timed rounds (each build once per round)
#   CPUS=0-3   processors every start is pinned to (taskset); empty: none
#   WM=1       run openbox on the display, as a desktop would (0: none)
#   SEED_A=DIR, SEED_B=DIR  a home to start from (its config/ and data/ are
#              copied into the build's throw-away home), e.g. one whose
#              settings name folders that its index, made by that build,
#              holds; without them each build starts on an empty home
#
# Each build gets a throw-away home of its own and is started once untimed
# first, so the rounds measure a home that has been started before. Updates
# and model downloads point at a closed loopback port.
#
# Benchmark-only prerequisite, not part of the setup: openbox for WM=1
# (apt-get install openbox); Xvfb and the X client library come with the
# setup's packages.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh"

build_a=$(cd "${1:?first build folder}" && pwd)
build_b=$(cd "${2:?second build folder}" && pwd)
display=:${3:-94}
rounds=${ROUNDS:-9}
cpus=${CPUS-0-3}
wm=${WM:-1}
here=$(cd "$(dirname "$0")" && pwd)
timer="$here/x_start_timer.py"

for b in "$build_a" "$build_b"; do
  [[ -x "$b/marlpdf" ]] || { echo "missing $b/marlpdf (cmake --build $b)" >&2; exit 1; }
done
xvfb_session_check

xvfb_session_start "$display"

pin=()
[[ -z "$cpus" ]] || pin=(taskset -c "$cpus")
for side in a b; do
  mkdir -p "$work/$side/config" "$work/$side/data" "$work/$side/run"
  chmod 700 "$work/$side/run"
  seed_var=SEED_${side^^}
  seed=${!seed_var:-}
  if [[ -n "$seed" ]]; then
    [[ -d "$seed" ]] || { echo "$seed_var=$seed is not a folder" >&2; exit 1; }
    cp -a "$seed/." "$work/$side/"
  fi
done

run() {  # $1 = a|b
  local side=$1 build
  [[ $side == a ]] && build=$build_a || build=$build_b
  env HOME="$work/$side" XDG_CONFIG_HOME="$work/$side/config" XDG_DATA_HOME="$work/$side/data" \
      XDG_RUNTIME_DIR="$work/$side/run" MARLPDF_UPDATE_HOST=https://127.0.0.1:1 \
      MARLPDF_MODEL_HUB=https://127.0.0.1:1 "${pin[@]}" "$timer" --cpu -- "$build/marlpdf"
}

run a >/dev/null
run b >/dev/null

: > "$work/a.txt"
: > "$work/b.txt"
echo "A: $build_a"
echo "B: $build_b"
printf "%-6s %-5s %10s %10s %10s\n" round build map_ms drawn_ms cpu_ms
for round in $(seq 1 "$rounds"); do
  if ((round % 2)); then order="a b"; else order="b a"; fi
  for side in $order; do
    times=$(run "$side")
    echo "$times" >> "$work/$side.txt"
    printf "%-6s %-5s %10s %10s %10s\n" "$round" "${side^^}" $times
  done
done
/usr/bin/python3 - "$work/a.txt" "$work/b.txt" <<'PY'
import statistics, sys
a = [list(map(float, l.split())) for l in open(sys.argv[1]) if l.strip()]
b = [list(map(float, l.split())) for l in open(sys.argv[2]) if l.strip()]
print(f"{len(a)} rounds   min/median of   map_ms            drawn_ms          cpu_ms")
for name, rows in (("A", a), ("B", b)):
    print(f"  {name}            " + "   ".join(
        f"{min(col):8.1f} {statistics.median(col):8.1f}" for col in zip(*rows)))
for k, what in ((1, "drawn"), (2, "cpu")):
    ratio = [x[k] / y[k] for x, y in zip(a, b)]
    print(f"  {what} A/B, median of the pairs' ratios {statistics.median(ratio):.3f}")
PY
echo "load: $(uptime)"
