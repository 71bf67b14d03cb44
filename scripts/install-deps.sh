#!/usr/bin/env bash
# Installs the Debian packages the project needs, in sets:
#   (no option)  what running the three programs needs;
#   --build      that, and what building them and their package needs;
#   --test       that, and what the tests, checks and benchmarks need.
# Does nothing (and needs no network) when all are already present.
set -euo pipefail

runtime=(
    libqt6widgets6 libqt6webenginewidgets6 libqt6webenginecore6-bin
    libcurl4 libsqlite3-0 libpcre2-16-0 libicu72
    xdg-utils fonts-noto-cjk qt6-translations-l10n
)
build=(
    cmake g++ ninja-build pkg-config git
    qt6-base-dev qt6-declarative-dev qt6-webengine-dev
    libcurl4-openssl-dev libsqlite3-dev libpcre2-dev libicu-dev libcpp-httplib-dev
    libxlsxwriter-dev libxml2-dev
    librsvg2-bin dpkg-dev file lintian
)
test=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth clang-format desktop-file-utils appstream man-db
    python3-openpyxl hyperfine locales curl time
)

usage="usage: scripts/install-deps.sh [--build | --test]"
packages=("${runtime[@]}")
case "${1:-}" in
    "") ;;
    --build) packages+=("${build[@]}") ;;
    --test) packages+=("${build[@]}" "${test[@]}") ;;
    *) echo "$usage" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
