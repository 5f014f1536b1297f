# The desktop that the window start benchmarks start programs on, sourced by
# them (bench/gui_start_ab.sh, bench/gui_start_vs_recoll.sh) before they read
# their arguments:
#
#   source "$(dirname "$0")/xvfb_session.sh"
#   xvfb_session_check              # Xvfb, and openbox when $wm is 1
#   xvfb_session_start "$display"   # with $wm set: 1 runs openbox too
#
# xvfb_session_start makes the throw-away folder $work, starts Xvfb on the
# display (DISPLAY is exported) and waits until it answers, then openbox
# when $wm is 1. On exit everything in $pids is ended and $work removed.

# A desktop session has a D-Bus session bus (the theme is asked of its
# portal); without one, D-Bus would start a bus of its own for each program.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi

xvfb_session_check() {
  [[ "$wm" != 1 ]] || command -v openbox >/dev/null ||
    { echo "openbox is missing (a benchmark-only prerequisite): apt-get install openbox, or WM=0" >&2
      exit 1; }
  command -v Xvfb >/dev/null || { echo "Xvfb is missing: run scripts/setup" >&2; exit 1; }
}

xvfb_session_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

xvfb_session_start() {  # $1 = the display, e.g. :94
  work=$(mktemp -d)
  pids=()
  trap xvfb_session_cleanup EXIT
  Xvfb "$1" -screen 0 1600x1000x24 -br -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$1
  for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
  if [[ "$wm" == 1 ]]; then
    HOME="$work" openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
  fi
}
