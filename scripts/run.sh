#!/usr/bin/env bash
# Installs what running and building need, builds into build-run/ (or
# $BUILD_DIR; scripts/test.sh builds into build/, so neither changes the other's
# build), starts the demo service in the background and runs the program against
# it: the desktop program when the build has it, otherwise an example query with
# the command-line front end. The demo service stops when this script ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --build
export BUILD_DIR=${BUILD_DIR:-$root/build-run}
"$root/scripts/build.sh" -DBUILD_TESTING=OFF -DTRADEMARK_BUILD_BENCH=OFF
build=$BUILD_DIR
window=$build/app/trademark-search

if [ -x "$window" ] && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "No display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); run this from a desktop session." >&2
    exit 1
fi

# The port of the service host the program is built for (127.0.0.1:18080).
port=18080
log=$(mktemp)
"$build/demo/trademark-demo-service" --port "$port" >"$log" 2>&1 &
demo_pid=$!
stop_demo() {
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
    rm -f "$log"
}
trap stop_demo EXIT

for _ in $(seq 100); do
    grep -q '^listening on ' "$log" && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q '^listening on ' "$log"; then
    cat "$log" >&2
    echo "The demo service did not start (is port $port in use?)." >&2
    exit 1
fi
cat "$log"

if [ -x "$window" ]; then
    # The browser view's engine refuses to start as root with its sandbox on.
    if [ "$(id -u)" -eq 0 ]; then
        echo "Running as root: the browser view's sandbox is turned off."
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
    "$window"
else
    echo "\$ trademark-query 3 vorn"
    "$build/cli/trademark-query" --host "127.0.0.1:$port" 3 vorn
fi
