#!/usr/bin/env bash
# Builds a Release build into build-release/ (or $BUILD_DIR), makes the Debian
# package from it with CPack and checks the package with lintian. Extra arguments
# go to the configure step, e.g. -DTRADEMARK_SERVICE_HOST=service.host.name for
# a package that asks the live service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --build
export BUILD_DIR=${BUILD_DIR:-$root/build-release}
# Debian's compiler and linker flags, hardening included. Built for /usr, where
# the package installs: the library folder is then the multiarch one, and the
# program's module goes to /usr/lib/<arch>/trademark-search.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
"$root/scripts/build.sh" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DTRADEMARK_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" "$@"
cd "$BUILD_DIR"
rm -f ./*.deb
cpack -G DEB >/dev/null
deb=$(ls ./*.deb)
echo "package: $BUILD_DIR/${deb#./}"
dpkg-deb --field "$deb" Package Version Depends Recommends
# lintian exits non-zero on errors only; warnings are shown.
lintian --info --display-info "$deb"
