#!/usr/bin/env bash
# Runs a command on a private X server: starts Xvfb on a display it picks
# itself (-displayfd), optionally a window manager, runs the command with
# DISPLAY set, then stops what it started by process id.
#
#   with-x.sh [--wm] [--screen WxHxD] [--] command [args...]
#
# Exits with the command's status; 125 when the X server or the window manager
# cannot be started.
set -uo pipefail

use_wm=0
screen="1920x1080x24"
while (($# > 0)); do
  case "$1" in
    --wm) use_wm=1; shift ;;
    --screen) screen="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: with-x.sh [--wm] [--screen WxHxD] [--] command [args...]" >&2
  exit 2
fi


work="$(mktemp -d "${TMPDIR:-/tmp}/with-x.XXXXXX")"
xvfb_pid=""
wm_pid=""
watchdog_pid=""
command_pid=""

cleanup() {
  # The shell reaps what ends; these only make sure that it does end.
  [[ -n "$watchdog_pid" ]] && kill "$watchdog_pid" 2>/dev/null
  for pid in $command_pid $wm_pid $xvfb_pid; do
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$pid" 2>/dev/null
    fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The server writes the display number it chose to the pipe, once ready.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
if ! read -r -t 20 display <"$work/display" || [[ -z "$display" ]]; then
  echo "with-x: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 125
fi
export DISPLAY=":$display"

if ((use_wm)); then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  wm_pid=$!
  # The window manager is ready once it has claimed the root window.
  ready=0
  for _ in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      ready=1
      break
    fi
    sleep 0.1
  done
  if ((!ready)); then
    echo "with-x: the window manager did not start" >&2
    cat "$work/wm.log" >&2
    exit 125
  fi
fi

"$@" &
command_pid=$!

# Should this script be killed outright (a test time-out), nothing it started
# may outlive it: a watchdog stops the command and the servers once it is gone.
script_pid=$$
(
  trap 'exit 0' TERM
  while kill -0 "$script_pid" 2>/dev/null; do
    sleep 1 &
    wait $!
  done
  kill "$command_pid" "$xvfb_pid" $wm_pid 2>/dev/null
) &
watchdog_pid=$!

wait "$command_pid"
status=$?
command_pid=""
exit "$status"
