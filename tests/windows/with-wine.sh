#!/usr/bin/env bash
# Runs a Windows program under wine: with-wine.sh PROGRAM.exe [ARGS...]
# (the cross build's CMAKE_CROSSCOMPILING_EMULATOR).
#
# Every run gets a wine prefix of its own: a new one in a temporary folder,
# made ready before the program starts (the first start of a prefix takes
# 10-20 s) and removed afterwards, its wineserver stopped. When ZP_WINEPREFIX
# names a folder, that prefix is used instead (made on first use) and kept, so
# that the tests of one ctest run share one start-up; the fixture that made it
# removes it with `with-wine.sh --remove-prefix DIR`.
#
# The program's exit code is this script's.
set -euo pipefail

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
export WINEDEBUG=-all
# No installer dialogs for the .NET and HTML engines that wine would offer.
export WINEDLLOVERRIDES="mscoree,mshtml="

stop_server() {
  # Stops the wineserver of that prefix (and every process in it) only, and
  # waits until it has gone: a new folder may get the same inode, and so the
  # same server, straight away.
  WINEPREFIX="$1" "$WINESERVER" -k 2>/dev/null || true
  WINEPREFIX="$1" "$WINESERVER" -w 2>/dev/null || true
}

remove_prefix() {
  local prefix=$1
  [[ -d $prefix ]] || return 0
  stop_server "$prefix"
  rm -rf -- "$prefix"
}

# Creates and boots the prefix unless it is ready; concurrent callers wait
# for the first one.
ready_prefix() {
  local prefix=$1
  mkdir -p -- "$prefix"
  (
    flock 9
    if [[ ! -f $prefix/.zp-ready ]]; then
      # A wineserver that stays until it is stopped keeps the prefix's
      # services running between programs: later starts take a fraction of a
      # second instead of several. Its output must not hold ctest's pipes.
      # Nothing that outlives this block may keep the lock (fd 9) open. A
      # server that runs already (a program started it) serves as well.
      local log=$prefix.boot.log
      WINEPREFIX="$prefix" "$WINESERVER" -p </dev/null >"$log" 2>&1 9>&- || true
      # wineboot returns once the registry is written; the program after it
      # waits until the prefix's own start-up processes have settled too.
      if ! WINEPREFIX="$prefix" "$WINE" wineboot --init </dev/null >>"$log" 2>&1 9>&- ||
        ! WINEPREFIX="$prefix" "$WINE" cmd /c exit 0 </dev/null >>"$log" 2>&1 9>&-; then
        echo "with-wine: the wine prefix $prefix did not start:" >&2
        cat "$log" >&2
        exit 1
      fi
      rm -f -- "$log"
      touch "$prefix/.zp-ready"
    fi
  ) 9>"$prefix.lock"
}

case "${1:-}" in
  --remove-prefix)
    remove_prefix "$2"
    rm -f -- "$2.lock" "$2.boot.log"
    exit 0
    ;;
  --ready-prefix)
    ready_prefix "$2"
    exit 0
    ;;
  "")
    echo "usage: with-wine.sh PROGRAM.exe [ARGS...]" >&2
    exit 2
    ;;
esac

if [[ -n ${ZP_WINEPREFIX:-} ]]; then
  ready_prefix "$ZP_WINEPREFIX"
  WINEPREFIX="$ZP_WINEPREFIX" exec "$WINE" "$@"
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/zp-wine-XXXXXX")
trap 'remove_prefix "$prefix"; rm -f -- "$prefix.lock" "$prefix.boot.log"' EXIT
ready_prefix "$prefix"
status=0
WINEPREFIX="$prefix" "$WINE" "$@" || status=$?
exit "$status"
