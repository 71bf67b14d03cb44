#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR under /usr and checks the tree: the
# three programs, the window program's detail-view module where the program looks
# for it, the desktop entry, the icons, the AppStream metadata, the man
# pages and the package's documents, with desktop-file-validate and appstreamcli.
# Usage: check-installed-tree.sh BUILD_DIR APP_ID VERSION WINDOW_CLASS DETAIL_VIEW_MODULE
# (DETAIL_VIEW_MODULE: the module's path relative to the program's folder)
set -euo pipefail
build=$1 app_id=$2 version=$3 window_class=$4 detail_view_module=$5

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
for tool in desktop-file-validate appstreamcli man gzip; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/install-deps.sh --test installs it)" >&2; exit 1; }
done

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
root=$dest/usr
desktop=$root/share/applications/$app_id.desktop
metainfo=$root/share/metainfo/$app_id.metainfo.xml

expected=(
    bin/trademark-search bin/trademark-query bin/trademark-demo-service
    "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$app_id.svg"
    share/man/man1/trademark-search.1.gz share/man/man1/trademark-query.1.gz
    share/man/man1/trademark-demo-service.1.gz
    share/doc/trademark-search/copyright share/doc/trademark-search/changelog.gz
)
# The module, at the path the program takes from its own folder, bin.
module=$(realpath -m --relative-to="$root" "$root/bin/$detail_view_module")
case $module in
    ../*) fail "the detail view module's path leads out of /usr: $detail_view_module" ;;
    *) expected+=("$module") ;;
esac
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "not installed: /usr/$file"
done
# Nothing outside /usr, nothing unexpected inside it.
unexpected=$(cd "$dest" && find . -type f | sed 's|^\./||' | grep -v '^usr/' || true)
[ -z "$unexpected" ] || fail "installed outside /usr: $unexpected"
extra=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "installed but not expected: $extra"

# Folders 0755, programs 0755, everything else 0644, whatever the umask.
bad_modes=$(cd "$root" && find . \( -type d ! -perm 0755 \) -o \( -type f -path './bin/*' ! -perm 0755 \) \
    -o \( -type f ! -path './bin/*' ! -perm 0644 \))
[ -z "$bad_modes" ] || fail "wrong permissions: $bad_modes"

# Both validators, warnings included.
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then fail "desktop-file-validate: $out"; fi
if ! out=$(appstreamcli validate --no-net "$metainfo" 2>&1); then fail "appstreamcli validate: $out"; fi

# The entry, the icon, the metadata and the window agree on their names.
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Icon)" = "$app_id" ] || fail "Icon=$(entry Icon), not $app_id"
[ "$(entry Exec)" = "$window_class" ] || fail "Exec=$(entry Exec), not $window_class"
[ "$(entry StartupWMClass)" = "$window_class" ] || fail "StartupWMClass=$(entry StartupWMClass), not $window_class"
[ "$(entry Name)" = "商标查询" ] || fail "Name=$(entry Name) is not the Chinese name"
[ -n "$(entry 'Name\[en\]')" ] || fail "no English name"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" || fail "metainfo launchable"

# One version: the metadata's release, the demo service's --version, the changelog.
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo release is not $version"
out=$("$root/bin/trademark-demo-service" --version)
[ "$out" = "trademark-demo-service $version" ] || fail "trademark-demo-service --version: $out"
gzip -dc "$root/share/doc/trademark-search/changelog.gz" | head -n 1 | grep -q "^trademark-search ($version)" ||
    fail "changelog does not start with version $version"

# Each PNG is as large as its folder says (width and height from the PNG header).
for size in 16 22 24 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    [ -f "$png" ] || continue
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width x $height" = "$size x $size" ] || fail "icon ${size}x${size} is $width x $height"
done

# Man pages: compressed, and man formats them without a warning.
for page in "$root"/share/man/man1/*.1.gz; do
    gzip -t "$page" || fail "$page is not gzip"
    out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man warns on $(basename "$page"): $out"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed tree checked: ${#expected[@]} files"
