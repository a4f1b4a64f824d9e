#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent:
# apt-get update runs once, and only when something is missing.
set -euo pipefail

PACKAGES=(
    build-essential
    cmake
    ninja-build
    ccache
    pkg-config
    qt6-base-dev
    qt6-base-dev-tools
    qt6-qpa-plugins
    qt6-tools-dev
    qt6-tools-dev-tools
    libqt6opengl6-dev
    libqt6svg6
    libgl-dev
    libgtest-dev
    googletest
    libgmock-dev
    libbenchmark-dev
    graphviz
    dbus
    python3-dbusmock
    libglib2.0-bin
    xdg-utils
    libpam0g-dev
    libpam-wrapper
    libsecret-1-dev
    gnome-keyring
    libx11-dev
    libxtst-dev
    libxext-dev
    libxss-dev
    libxfixes-dev
    xvfb
    x11-xkb-utils
    desktop-file-utils
    lintian
    man-db
    dpkg-dev
    clang-format
    git
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
