#!/usr/bin/env bash
# Installs what is missing, builds Kelmora with its tests and runs every test;
# then runs the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/sanitize.sh), and a short smoke run of
# every fuzz target (about a minute in all; scripts/fuzz.sh). Any failure,
# sanitizer report or fuzz finding fails the command.
#
# KELMORA_TEST_QUICK=1 runs the plain suite only.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DKELMORA_BUILD_TESTS=ON
(cd "${KELMORA_BUILD_DIR:-$top/build}" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
[ "${KELMORA_TEST_QUICK:-0}" = 1 ] && exit 0

"$top/scripts/sanitize.sh"

# The smoke run starts from the seeds every time, in a working folder of its
# own, so it neither needs nor disturbs the corpus of long runs.
smoke=$(mktemp -d)
trap 'rm -rf "$smoke"' EXIT
targets=$(CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "${KELMORA_FUZZ_BUILD_DIR:-$top/build-fuzz}" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMORA_FUZZ=ON -DKELMORA_BUILD_TESTS=OFF >/dev/null &&
  wc -l <"${KELMORA_FUZZ_BUILD_DIR:-$top/build-fuzz}/fuzzers.txt")
per=$((60 / targets))
[ $per -ge 3 ] || per=3
if ! KELMORA_FUZZ_WORK=$smoke KELMORA_FUZZ_SEEDS_ONLY=1 "$top/scripts/fuzz.sh" "$per"; then
  # A finding of a run from the seeds can be rare: its inputs and logs are
  # kept beside the fuzz build, and printed, since the machine of a CI run
  # goes with it.
  kept="${KELMORA_FUZZ_BUILD_DIR:-$top/build-fuzz}/smoke-findings-$(date +%Y%m%d-%H%M%S)"
  mkdir -p "$kept"
  cp -r "$smoke/findings" "$smoke/logs" "$kept/" 2>/dev/null || true
  echo "The fuzz smoke's findings and logs are kept in $kept"
  while IFS= read -r -d '' f; do
    echo "finding $f ($(stat -c %s "$f") bytes), base64:"
    base64 -w 0 "$f" | head -c 200000 || true
    echo
  done < <(find "$kept/findings" -type f -print0)
  while IFS= read -r -d '' log; do
    if grep -q -E 'ERROR|timeout|deadly signal|out-of-memory' "$log"; then
      echo "--- the end of $log"
      tail -n 60 "$log"
    fi
  done < <(find "$kept/logs" -type f -print0)
  exit 1
fi
