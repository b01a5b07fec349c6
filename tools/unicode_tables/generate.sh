#!/usr/bin/env bash
# Regenerates brelt/urlpattern/regex/unicode_tables.cpp from the installed ICU.
# Run from anywhere; needs g++ and ICU's development files (pkg-config icu-uc).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -o "$work/generate" "$root/tools/unicode_tables/generate_unicode_tables.cpp" \
  $(pkg-config --cflags --libs icu-uc)
"$work/generate" >"$work/unicode_tables.cpp"
mv "$work/unicode_tables.cpp" "$root/brelt/urlpattern/regex/unicode_tables.cpp"
