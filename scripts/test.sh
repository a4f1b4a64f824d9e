#!/usr/bin/env bash
# Installs what is missing, checks the sources' format, then builds and runs
# every test twice: a plain build, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer. Between them the release build, as packaged,
# builds everything it can (the simulator is for development only) and runs
# the install and package tests, lintian's among them.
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

echo "== release build (Release, the package) =="
bash scripts/build.sh build-release -DTARNWICK_ENV=release -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCHMARKS=OFF
(cd build-release && ctest --output-on-failure -j "$jobs" --timeout 300 -L install)

echo "== sanitizer build (ASan + UBSan) =="
bash scripts/build.sh build-asan -DTARNWICK_ENV=development -DTARNWICK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
    -DTARNWICK_BUILD_BENCHMARKS=OFF
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 600)
