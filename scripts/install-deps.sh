#!/bin/sh
# Installs the Debian 12 packages needed to build, run and test the project.
# Idempotent: packages already present are left as they are.
#   scripts/install-deps.sh          build and run
#   scripts/install-deps.sh --test   also the tools the test suite uses
#   scripts/install-deps.sh --fuzz   also clang and its sanitizer runtimes
#                                    (libFuzzer) for the fuzz targets
set -e

PACKAGES="build-essential cmake ninja-build lld pkg-config qt6-base-dev qt6-base-dev-tools qt6-tools-dev
qt6-tools-dev-tools qt6-l10n-tools libgl-dev libnl-3-dev libnl-genl-3-dev
qt6-qpa-plugins fonts-dejavu-core qt6-charts-dev
libqt6opengl6-dev prometheus-cpp-dev"
TEST_PACKAGES="iproute2 util-linux nftables socat iperf3 tshark xvfb xauth
libspdlog-dev libbenchmark-dev dpkg-dev file python3 lintian appstream
desktop-file-utils man-db groff-base systemd gupnp-tools prometheus"
FUZZ_PACKAGES="clang libclang-rt-dev"

for option in "$@"; do
    case "$option" in
    --test) PACKAGES="$PACKAGES $TEST_PACKAGES" ;;
    --fuzz) PACKAGES="$PACKAGES $FUZZ_PACKAGES" ;;
    *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

SUDO=""
if [ "$(id -u)" != "0" ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "install-deps: need root or sudo to install:$missing" >&2
        exit 1
    fi
fi

echo "install-deps: installing:$missing"
if ! { $SUDO apt-get update -q &&
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing; }; then
    echo "install-deps: could not install:$missing" >&2
    echo "install-deps: check the apt sources and the network, then run this again." >&2
    exit 1
fi
