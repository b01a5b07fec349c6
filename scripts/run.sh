#!/usr/bin/env bash
# Installs what is missing, builds and starts the client. Without a display it
# starts the client under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display found; starting the client under Xvfb (xvfb-run -a)"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/shell/zelpo-parvel-app
fi
exec ./build/shell/zelpo-parvel-app
