#!/usr/bin/env bash
# Builds the Credential Manager backend and its driver with the MinGW cross
# compiler and runs the driver under Wine, with a Wine prefix kept in the build
# folder (created on first use). Usage: run_credential_backend_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir="$1"
work_dir="$2"
compiler=x86_64-w64-mingw32-g++-posix
wine=/usr/lib/wine/wine64
missing=()
command -v "$compiler" >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
[ -x "$wine" ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
  echo "This test needs ${missing[*]}: run scripts/setup, which installs them." >&2
  exit 1
fi

mkdir -p "$work_dir"
driver="$work_dir/credential_backend_driver.exe"
"$compiler" -std=c++20 -O1 -static -Wall -Wextra -I"$source_dir" \
  "$source_dir/tests/wine/credential_backend_driver.cpp" "$source_dir/host/credential_backend_windows.cpp" \
  -o "$driver" -ladvapi32 2>&1 | sed 's/^/compile: /'
[ -f "$driver" ] || exit 1

export WINEPREFIX="$work_dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# No display: Wine runs console programs without one.
unset DISPLAY WAYLAND_DISPLAY
"$wine" "$driver"
