#!/usr/bin/env bash
# Builds the .deb and checks its contents and dependencies:
#   debian_package_test.sh BUILD_DIR
set -euo pipefail
build="$1"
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
    echo "$depends" | grep -Eq "(^|, )$dependency( |,|$)" || fail "Depends lacks $dependency: $depends"
done

mkdir "$out/control"
dpkg-deb -e "$deb" "$out/control"
grep -qx /etc/pam.d/tarnwick "$out/control/conffiles" 2>/dev/null || fail "the PAM service file is no conffile"

contents="$(dpkg-deb -c "$deb" | awk '{print $6}')"
for path in ./usr/lib/tarnwick/Tarnwick.app/Contents/Info.plist \
    ./usr/lib/tarnwick/Tarnwick.app/Contents/Library/LoginItems/Tarnwick-app-launcher.app/Contents/MacOS/Tarnwick-app-launcher \
    ./usr/share/applications/tarnwick.desktop ./usr/share/icons/hicolor/scalable/apps/tarnwick.svg ./etc/pam.d/tarnwick; do
    echo "$contents" | grep -qx "$path" || fail "package lacks $path"
done

if [ "$failures" -ne 0 ]; then
    echo "$contents"
    exit 1
fi
echo "debian package ok: $(basename "$deb")"
