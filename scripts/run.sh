#!/usr/bin/env bash
# Installs what is needed, builds the standalone app and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)"
app="build/release/VeskPelquen_artefacts/Release/Standalone/VESK HALVORINE"
if [ ! -x "$app" ]; then
  echo "The standalone app is not part of the build yet: it arrives with the plug-in processor."
  exit 1
fi
exec "$app" "$@"
