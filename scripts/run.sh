#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: for now the
# development demo of the state machine engine on the real clock.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec ./build/tools/demo/tarnwick-demo
