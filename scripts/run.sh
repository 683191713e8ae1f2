#!/usr/bin/env bash
# Builds Cantrel Player (installing what Debian 12 lacks) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Let ccache reuse results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

scripts/install-deps.sh
cmake -S . -B build-app -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCANTREL_BUILD_TESTS=OFF -DCANTREL_BUILD_BENCH=OFF
cmake --build build-app --target CantrelPlayer_Standalone
exec "build-app/CantrelPlayer_artefacts/RelWithDebInfo/Standalone/Cantrel Player"
