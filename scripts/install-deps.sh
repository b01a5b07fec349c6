#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the client need.
# Idempotent: refreshes the package index once and installs only what is missing.
# Extra package names given as arguments are installed the same way (the fuzz
# script asks for its compiler so).
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build clang-format
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libicu-dev libcurl4-openssl-dev ca-certificates
  libjpeg62-turbo-dev libpng-dev libgif-dev libwebp-dev
  libusb-1.0-0-dev
  libcups2-dev cups-daemon cups-client cups
  xvfb xauth openbox x11-utils xdotool imagemagick libx11-dev libxtst-dev
  socat jq nodejs
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
