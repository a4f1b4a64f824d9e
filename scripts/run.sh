#!/usr/bin/env bash
# Installs what is missing, builds, and runs Tarnwick on the desktop this is
# started from (the linux platform). Without a desktop session (neither
# DISPLAY nor WAYLAND_DISPLAY, as on a fresh server) it says so in one line
# and runs the application's example in the simulator instead, offscreen.
# scripts/run.sh SCENARIO runs that scenario in the simulator.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
if [ $# -gt 0 ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; }; then
    if [ $# -eq 0 ]; then
        echo "No desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set): running the example examples/application.sim in the simulator instead."
    fi
    export QT_QPA_PLATFORM=offscreen
    exec ./build/tools/sim/tarnwick-sim "${1:-examples/application.sim}"
fi
export TARNWICK_PLATFORM=linux
exec ./build/Tarnwick.app/Contents/MacOS/Tarnwick
