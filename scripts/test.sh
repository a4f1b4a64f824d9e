#!/usr/bin/env bash
# Installs what is missing, checks the sources' format, then builds and runs
# every test twice: a plain build, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs="${JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen

echo "== format =="
bash scripts/check-format.sh

echo "== plain build =="
bash scripts/build.sh build -DTARNWICK_ENV=development
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

echo "== sanitizer build (ASan + UBSan) =="
bash scripts/build.sh build-asan -DTARNWICK_ENV=development -DTARNWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DTARNWICK_BUILD_BENCHMARKS=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)
