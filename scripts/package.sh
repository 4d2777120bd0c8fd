#!/bin/sh
# Builds the Debian packages into build-package/ (the program, libteskbase1
# and libteskbase-dev) with Debian's build flags (hardening included), then
# checks them with lintian: any error or warning fails.
set -e
cd "$(dirname "$0")/.."
. scripts/build-settings.sh
scripts/install-deps.sh --test

# Debian's flags for the build type "None": optimisation, hardening and
# reproducible paths, as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

echo "package: building in build-package/ ..."
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
rm -f build-package/*.deb
(cd build-package && cpack -G DEB)

# The libraries the program links come from dpkg-shlibdeps, prometheus-cpp's
# core library (the metrics endpoint's format) among them.
depends=$(dpkg-deb -f build-package/dorsel-diagnosis-tool_*.deb Depends)
echo "package: dorsel-diagnosis-tool depends on: $depends"
case "$depends" in
*libprometheus-cpp-core*) ;;
*) echo "package: dorsel-diagnosis-tool does not depend on libprometheus-cpp-core" >&2; exit 1 ;;
esac

echo "package: lintian"
lintian --fail-on error,warning --display-info build-package/*.deb
echo "package: the packages, lintian-clean:"
ls -1 build-package/*.deb
