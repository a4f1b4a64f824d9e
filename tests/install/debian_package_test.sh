#!/usr/bin/env bash
# Builds the .deb and checks its contents and dependencies; with --lintian
# (the release build's run) lintian must report no error and no warning:
#   debian_package_test.sh BUILD_DIR [--lintian]
set -euo pipefail
build="$1"
run_lintian="${2:-}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$out" && cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1) || {
    cat "$out/cpack.log"
    exit 1
}
deb="$(ls "$out"/*.deb)"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(dpkg-deb -f "$deb" Package)" = tarnwick ] || fail "package name"
depends="$(dpkg-deb -f "$deb" Depends)"
# Found by dpkg-shlibdeps from what the programs link, and the ones named by hand.
for dependency in libqt6core6 libqt6dbus6 libc6 libxfixes3 dbus libpam-runtime libqt6svg6 qt6-qpa-plugins; do
    grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || fail "Depends lacks $dependency: $depends"
done

# Used without linking, so named by hand.
grep -Eq "(^|, )bluez(,|$)" <<<"$depends" || fail "Depends lacks bluez: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = "gnome-keyring | libkf5wallet-bin | keepassxc" ] ||
    fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Suggests)" = "xss-lock, i3lock" ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"
# A synopsis and a long description that fit an 80-column terminal.
description="$(dpkg-deb -f "$deb" Description)"
[ "$(echo "$description" | wc -l)" -gt 3 ] || fail "no long description: $description"
echo "$description" | awk 'length($0) > 80 { bad = 1 } END { exit bad }' || fail "a description line is too long"

mkdir "$out/control"
dpkg-deb -e "$deb" "$out/control"
grep -qx /etc/pam.d/tarnwick "$out/control/conffiles" 2>/dev/null || fail "the PAM service file is no conffile"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for path in ./usr/lib/tarnwick/Tarnwick.app/Contents/Info.plist \
    ./usr/lib/tarnwick/Tarnwick.app/Contents/Library/LoginItems/Tarnwick-app-launcher.app/Contents/MacOS/Tarnwick-app-launcher \
    ./usr/lib/tarnwick/Tarnwick.app/Contents/MacOS/Tarnwick ./usr/bin/tarnwick \
    ./usr/share/applications/tarnwick.desktop ./usr/share/icons/hicolor/scalable/apps/tarnwick.svg ./etc/pam.d/tarnwick \
    ./usr/share/man/man1/tarnwick.1.gz ./usr/share/doc/tarnwick/copyright ./usr/share/doc/tarnwick/changelog.gz; do
    # Not piped: grep -q ends early, and a writer still writing would fail the pipe.
    grep -qx "$path" <<<"$contents" || fail "package lacks $path"
done

if [ "$run_lintian" = --lintian ]; then
    # Exits non-zero on any error or warning, and when it cannot read the package.
    lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$out/lintian.log" 2>&1 ||
        fail "lintian reports errors or warnings"
    # Root is how CI runs; lintian only remarks on it.
    grep -v '^running with root privileges' "$out/lintian.log" || true
fi

if [ "$failures" -ne 0 ]; then
    echo "$contents"
    exit 1
fi
echo "debian package ok: $(basename "$deb")"
