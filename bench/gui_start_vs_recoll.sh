#!/usr/bin/env bash
# Start time of the desktop window, side by side with recoll's GUI, as a
# user sees it: from the spawn to the moment the main window maps, and to
# the moment it shows drawn content (bench/x_start_timer.py), on an X
# server of its own, in alternating rounds (odd rounds marlpdf first, even
# rounds recoll first), then the medians and the machine's load.
#
#   bench/gui_start_vs_recoll.sh BUILD_DIR [DISPLAY_NUMBER]
#
#   ROUNDS=5   timed rounds (each program once per round)
#   WM=1       run openbox on the display, as a desktop would (0: none)
#
# Each program gets a throw-away home (marlpdf) or config folder (recoll
# -c DIR, an empty folder indexed once), and is started once untimed first,
# so the rounds measure a home that has been started before. Updates and
# model downloads point at a closed loopback port. The in-process figures
# (offscreen cold start, idle CPU) are bench/gui_shell_bench's.
#
# Benchmark-only prerequisites, not part of the setup: recoll, and openbox
# for WM=1 (apt-get install recoll openbox); Xvfb and the X client library
# come with the setup's packages.
set -euo pipefail

source "$(dirname "$0")/xvfb_session.sh"

build=${1:?build folder}
display=:${2:-94}
rounds=${ROUNDS:-5}
wm=${WM:-1}
here=$(cd "$(dirname "$0")" && pwd)
timer="$here/x_start_timer.py"
marlpdf=$(cd "$build" && pwd)/marlpdf

command -v recoll >/dev/null ||
  { echo "recoll is missing (a benchmark-only prerequisite): apt-get install recoll" >&2; exit 1; }
xvfb_session_check
[[ -x "$marlpdf" ]] || { echo "missing $marlpdf (cmake --build $build)" >&2; exit 1; }

xvfb_session_start "$display"

mkdir -p "$work/marl/config" "$work/marl/data" "$work/marl/run" "$work/recoll/conf" \
         "$work/recoll/docs" "$work/recoll/run"
chmod 700 "$work/marl/run" "$work/recoll/run"
echo "topdirs = $work/recoll/docs" > "$work/recoll/conf/recoll.conf"

run_marlpdf() {
  env HOME="$work/marl" XDG_CONFIG_HOME="$work/marl/config" XDG_DATA_HOME="$work/marl/data" \
      XDG_RUNTIME_DIR="$work/marl/run" MARLPDF_UPDATE_HOST=https://127.0.0.1:1 \
      MARLPDF_MODEL_HUB=https://127.0.0.1:1 "$timer" -- "$marlpdf"
}
run_recoll() {
  env HOME="$work/recoll" XDG_RUNTIME_DIR="$work/recoll/run" \
      "$timer" -- recoll -c "$work/recoll/conf"
}

HOME="$work/recoll" recollindex -c "$work/recoll/conf" >/dev/null 2>&1
run_marlpdf >/dev/null
run_recoll >/dev/null

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
: > "$work/marl.txt"
: > "$work/recoll.txt"
printf "%-6s %-8s %10s %10s\n" round program map_ms drawn_ms
for round in $(seq 1 "$rounds"); do
  if ((round % 2)); then order="marlpdf recoll"; else order="recoll marlpdf"; fi
  for program in $order; do
    if [[ $program == marlpdf ]]; then times=$(run_marlpdf); else times=$(run_recoll); fi
    echo "$times" >> "$work/$([[ $program == marlpdf ]] && echo marl || echo recoll).txt"
    printf "%-6s %-8s %10s %10s\n" "$round" "$program" $times
  done
done
echo "median of $rounds rounds (map_ms drawn_ms):"
echo "  marlpdf $(cut -d' ' -f1 "$work/marl.txt" | median) $(cut -d' ' -f2 "$work/marl.txt" | median)"
echo "  recoll  $(cut -d' ' -f1 "$work/recoll.txt" | median) $(cut -d' ' -f2 "$work/recoll.txt" | median)"
echo "load: $(uptime)"
