#!/usr/bin/env bash
# Installs the build into a folder of its own and checks the tree:
#   install_layout_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1"
source="$2"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { [ -f "$stage/$1" ] || fail "missing file /$1"; }
expect_executable() { [ -f "$stage/$1" ] && [ -x "$stage/$1" ] || fail "missing executable /$1"; }
plist_value() { # FILE KEY
    tr -d '\n' <"$1" | sed -n "s|.*<key>$2</key>[[:space:]]*<string>\([^<]*\)</string>.*|\1|p"
}

app="usr/lib/tarnwick/Tarnwick.app/Contents"
launcher="$app/Library/LoginItems/Tarnwick-app-launcher.app/Contents"

expect_file "$app/Info.plist"
[ "$(plist_value "$stage/$app/Info.plist" CFBundleIdentifier)" = "com.velmora.Tarnwick" ] ||
    fail "main Info.plist does not name com.velmora.Tarnwick"
grep -q "@PROJECT_VERSION@" "$stage/$app/Info.plist" && fail "main Info.plist was not configured"

# Every resource of the source tree ships, with its sub-folders.
(cd "$source/resources" && find . -type f ! -name CMakeLists.txt ! -name Info.plist) | while read -r file; do
    cmp -s "$source/resources/$file" "$stage/$app/Resources/$file" || echo "FAIL: resource $file not installed as is"
done | tee "$stage/resource-failures"
[ -s "$stage/resource-failures" ] && failures=$((failures + 1))

expect_file "$launcher/Info.plist"
[ "$(plist_value "$stage/$launcher/Info.plist" CFBundleIdentifier)" = "com.velmora.Tarnwick-app-launcher" ] ||
    fail "launcher Info.plist does not name com.velmora.Tarnwick-app-launcher"
[ "$(plist_value "$stage/$launcher/Info.plist" CFBundleExecutable)" = "Tarnwick-app-launcher" ] ||
    fail "launcher Info.plist names another executable"
expect_executable "$launcher/MacOS/Tarnwick-app-launcher"
# The launcher finds the program three folders up from its bundle.
[ "$(cd "$stage/$launcher/../../../.." && pwd)" = "$stage/$app" ] || fail "launcher is not three folders below Contents"

expect_executable "$app/MacOS/Tarnwick"
[ -L "$stage/usr/bin/tarnwick" ] || fail "/usr/bin/tarnwick is not a link"
[ "$(readlink -f "$stage/usr/bin/tarnwick")" = "$(readlink -f "$stage/$app/MacOS/Tarnwick")" ] ||
    fail "/usr/bin/tarnwick does not lead to the bundle's program"

expect_file "usr/share/applications/tarnwick.desktop"
desktop-file-validate "$stage/usr/share/applications/tarnwick.desktop" || fail "desktop-file-validate"
grep -qx "Icon=tarnwick" "$stage/usr/share/applications/tarnwick.desktop" || fail "desktop file names another icon"
grep -qx "Exec=tarnwick" "$stage/usr/share/applications/tarnwick.desktop" || fail "desktop file runs another command"
expect_file "usr/share/icons/hicolor/scalable/apps/tarnwick.svg"

expect_file "etc/pam.d/tarnwick"
[ "$(grep -v '^#' "$stage/etc/pam.d/tarnwick")" = $'@include common-auth\n@include common-account' ] ||
    fail "PAM service file does not hold exactly the two includes"

# The manual page and the package's documents, compressed as Debian wants them.
version="$(sed -n 's/^project(Tarnwick VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")"
man_page="usr/share/man/man1/tarnwick.1.gz"
expect_file "$man_page"
if [ -f "$stage/$man_page" ]; then
    gzip -t "$stage/$man_page" || fail "$man_page is no gzip file"
    shown="$(mktemp)"
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/$man_page" 2>&1 >"$shown")" ||
        fail "man cannot show $man_page"
    [ -z "$warnings" ] || fail "man warns about $man_page: $warnings"
    # Justified lines may hold two spaces between words. Squeezed into a file
    # first: grep -q would end a pipe early, failing it under pipefail.
    tr -s ' ' <"$shown" >"$shown.squeezed"
    for words in "Tarnwick $version" "autolaunch" "fsm-status" "TARNWICK_PLATFORM" "com.velmora.Tarnwick.conf" "/etc/pam.d/tarnwick" \
        "journalctl -t Tarnwick -b"; do
        grep -qF -- "$words" "$shown.squeezed" || fail "the manual page does not mention $words"
    done
    rm -f "$shown" "$shown.squeezed"
fi
expect_file "usr/share/doc/tarnwick/copyright"
head -n 1 "$stage/usr/share/doc/tarnwick/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
expect_file "usr/share/doc/tarnwick/changelog.gz"
# sed reads to the end: no early exit to break the pipe.
newest="$(gzip -dc "$stage/usr/share/doc/tarnwick/changelog.gz" | sed -n 1p)"
case "$newest" in
"tarnwick ($version) "*) ;;
*) fail "the changelog's newest entry is not for version $version: $newest" ;;
esac

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed; installed tree:"
    (cd "$stage" && find . | sort)
    exit 1
fi
echo "install layout ok"
