#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
# Usage: tools/run-tests.sh [build-dir] [extra cmake args...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
tools/setup.sh "$@"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
