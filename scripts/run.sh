#!/bin/sh
# Builds the program (installing what it needs) and starts it.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh
echo "run: building DorselDiagnosisTool in build-run/ ..."
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-run --target DorselDiagnosisTool -j"$(nproc)"
echo "run: starting WiFi Test Tool"
exec build-run/app/DorselDiagnosisTool "$@"
