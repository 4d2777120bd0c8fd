#!/bin/sh
# Builds the program (installing what it needs) and starts it.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh
echo "run: building DorselDiagnosisTool in build-run/ ..."
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
# Everything an install of build-run/ takes (the manual page too), so that
# the README's home install works right after this.
cmake --build build-run -j"$(nproc)"
echo "run: starting WiFi Test Tool"
exec build-run/app/DorselDiagnosisTool "$@"
