#!/usr/bin/env bash
# Installs what is missing, builds everything into build/ (or $BUILD_DIR) and
# runs the whole test suite (GUI tests under a virtual X server). Extra arguments
# go to the configure step; TEST_LABELS (a ctest label pattern) limits the run to
# those tests. A run that finds no test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" -DBUILD_TESTING=ON -DTRADEMARK_WERROR=ON "$@"
build=${BUILD_DIR:-$root/build}

export LANG=C.UTF-8 LC_ALL=C.UTF-8
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox"
select=()
[ -n "${TEST_LABELS:-}" ] && select=(--label-regex "$TEST_LABELS")
cd "$build"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 300 "${select[@]}"
