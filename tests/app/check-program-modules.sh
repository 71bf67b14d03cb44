#!/usr/bin/env bash
# The window program does not load the browser engine when it starts: neither the
# program nor any library it needs is the engine. The engine comes with the detail
# view's module, which lies at MODULE (a path relative to the program's folder).
# Usage: check-program-modules.sh PROGRAM MODULE
set -euo pipefail
program=$1 module=$(dirname "$1")/$2

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
engine='libQt6WebEngine(Core|Widgets)\.so'

needed=$(ldd "$program")
if grep -Eq "$engine" <<<"$needed"; then fail "$program loads the browser engine at start: $(grep -E "$engine" <<<"$needed")"; fi
if [ ! -f "$module" ]; then
    fail "no detail view module at $module"
elif ! ldd "$module" | grep -Eq "$engine"; then
    fail "$module does not bring the browser engine"
fi
[ "$failures" -eq 0 ] || exit 1
echo "program starts without the browser engine; its module is at $module"
