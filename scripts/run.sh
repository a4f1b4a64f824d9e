#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: for now the
# simulator on an example scenario (scripts/run.sh [SCENARIO]).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec ./build/tools/sim/tarnwick-sim "${1:-examples/walk_away.sim}"
