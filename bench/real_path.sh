#!/usr/bin/env bash
# The program's cost on the real path: bash bench/real_path.sh BUILD_DIR [options]
# (a build with the benchmarks, the default). See bench/real_path/measure.py --help.
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: bash bench/real_path.sh BUILD_DIR [--compare LABEL=PROGRAM] [--xvfb] [--rounds N] ..." >&2
    exit 2
fi
exec /usr/bin/python3 "$(dirname "$0")/real_path/measure.py" "$@"
