#!/usr/bin/env bash
# The main job: installs what is missing, builds, and plays the demo scene
# through the C interface (on the sound device, or the null output without
# one; its MIDI passage when a General MIDI SoundFont is installed).
# Usage: tools/run-demo.sh [build-dir] [--wide]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
demo=nerova-demo
if [ "${2:-}" = "--wide" ]; then
  demo=nerova-demo-wide
fi
tools/setup.sh "$build_dir"
exec "$build_dir/examples/$demo" "$build_dir/examples/media"
