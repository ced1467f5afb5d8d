#!/usr/bin/env bash
# Installs what is missing, builds Kelmora with its tests and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DKELMORA_BUILD_TESTS=ON
cd "${KELMORA_BUILD_DIR:-$top/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
