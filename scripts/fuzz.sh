#!/usr/bin/env bash
# Fuzzes every libFuzzer target (or the ones named) for SECONDS each.
#
#   scripts/fuzz.sh SECONDS_PER_TARGET [target...]
#
# Builds the fuzz build first (clang-14, -fsanitize=fuzzer,address,undefined)
# in build-fuzz/ or $KELMORA_FUZZ_BUILD_DIR. Each target starts from its seeds
# (fuzz/corpus/<target>/, the folders its CMakeLists.txt names, and Debian's
# afl++-doc test images where there are some) and grows a working corpus kept
# outside the tree, in $KELMORA_FUZZ_WORK (default ~/.cache/kelmora-fuzz), so
# that later runs go on where earlier ones stopped. Findings land in
# $KELMORA_FUZZ_WORK/findings/<target>/; copy each one into fuzz/corpus/<target>/
# (as crash-<what>) once it is fixed, so that the replay tests keep it.
#
# Environment:
#   KELMORA_FUZZ_PARALLEL  targets fuzzed at once (default 1)
#   KELMORA_FUZZ_FORKS     libFuzzer worker processes per target (-fork; default 0: none)
#   KELMORA_FUZZ_SEEDS_ONLY=1  start from the seeds in a fresh working corpus
#   KELMORA_FUZZ_TIMEOUT   seconds one input may take before it is a finding
#                          (default 1: a picture that stalls is a fault too)
#   KELMORA_FUZZ_JOBS      parallel jobs of the build (default: all cores)
#
# Every run appends "date target seconds executions result" to
# $KELMORA_FUZZ_WORK/runs.tsv. Exits non-zero when any target found anything.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS_PER_TARGET [target...]" >&2
  exit 2
fi
seconds=$1
shift

build=${KELMORA_FUZZ_BUILD_DIR:-$top/build-fuzz}
work=${KELMORA_FUZZ_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/kelmora-fuzz}
parallel=${KELMORA_FUZZ_PARALLEL:-1}
forks=${KELMORA_FUZZ_FORKS:-0}
timeout=${KELMORA_FUZZ_TIMEOUT:-1}
jobs=${KELMORA_FUZZ_JOBS:-$(nproc)}
afl=/usr/share/doc/afl++-doc/afl
mkdir -p "$work"

CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELMORA_FUZZ=ON -DKELMORA_BUILD_TESTS=OFF >/dev/null
# The fuzz targets, and the version resource, whose generator is a host tool
# built with the same instrumentation.
mapfile -t fuzz_targets < <(sed 's/ .*//; s/^/fuzz_/' "$build/fuzzers.txt")
cmake --build "$build" --parallel "$jobs" --target "${fuzz_targets[@]}" kelmora_shipped_version >/dev/null

# Leaks inside fontconfig and Qt's caches are no findings (see docs/RELIABILITY.md).
cat "$top"/fuzz/lsan.supp "$top"/fuzz/*/lsan.supp > "$work/lsan.supp" 2>/dev/null || true

# The dictionary of a target: Debian's afl++ dictionaries where they fit, ours
# for the formats that have none.
dictionary() {
  local out="$work/dict/$1.dict"
  mkdir -p "$work/dict"
  case $1 in
    bitmap) cat "$afl/dictionaries/bmp.dict" ;;
    icon) cat "$afl/dictionaries/bmp.dict" "$afl/dictionaries/png.dict" ;;
    jpeg) cat "$afl/dictionaries/jpeg.dict" "$afl/dictionaries/exif.dict" "$top/fuzz/dict/jpeg-metadata.dict" ;;
    png | gif | tiff | webp | heif) cat "$afl/dictionaries/$1.dict" "$top/fuzz/dict/jpeg-metadata.dict" ;;
    avif) cat "$afl/dictionaries/heif.dict" "$top/fuzz/dict/jpeg-metadata.dict" ;;
    jxl) cat "$top/fuzz/dict/jpeg-metadata.dict" ;;
    version_resource | version_elf) cat "$top/fuzz/dict/version.dict" ;;
    profile) cat "$top/fuzz/dict/profile.dict" ;;
    *) return 0 ;;
  esac >"$out" 2>/dev/null || return 0
  [ -s "$out" ] && echo "-dict=$out"
}

# Debian's afl++-doc test cases for a target.
afl_seeds() {
  case $1 in
    bitmap) echo "$afl/testcases/images/bmp" ;;
    icon) echo "$afl/testcases/images/ico" ;;
    jpeg) echo "$afl/testcases/images/jpeg" ;;
    version_elf) echo "$afl/testcases/others/elf" ;;
  esac
}

declare -A corpus_of
mapfile -t listing <"$build/fuzzers.txt"
all=()
for line in "${listing[@]}"; do
  read -r name dirs <<<"$line"
  all+=("$name")
  corpus_of[$name]=$dirs
done
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

fuzz_one() {
  local t=$1 bin seeds=() d
  bin=$(find "$build/fuzz" -name "fuzz_$t" -type f -perm -u+x | head -1)
  if [ -z "$bin" ]; then
    echo "$t: no such fuzz target" >&2
    return 1
  fi
  local corpus="$work/corpus/$t" findings="$work/findings/$t" log
  [ "${KELMORA_FUZZ_SEEDS_ONLY:-0}" = 1 ] && rm -rf "$corpus"
  mkdir -p "$corpus" "$findings" "$work/logs"
  log="$work/logs/$t-$(date +%Y%m%d-%H%M%S).log"
  # libFuzzer reads folders: single seed files go into a folder of their own.
  local loose="$work/seeds/$t"
  rm -rf "$loose"
  for d in ${corpus_of[$t]} $(afl_seeds "$t"); do
    if [ -d "$d" ]; then
      seeds+=("$d")
    elif [ -f "$d" ]; then
      mkdir -p "$loose" && cp "$d" "$loose/"
    fi
  done
  [ -d "$loose" ] && seeds+=("$loose")
  local opts=(-max_total_time="$seconds" -rss_limit_mb=2560 -timeout="$timeout" -print_final_stats=1
    -artifact_prefix="$findings/" $(dictionary "$t"))
  # Fork mode ignores timeouts and running out of memory unless told not to.
  [ "$forks" -gt 0 ] && opts+=(-fork="$forks" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
  local rc=0
  # intercept_tls_get_addr=0 as in scripts/sanitize.sh: libjpeg's thread-local
  # data, opened with dlopen by the JPEG reader's module.
  (cd "$findings" && QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$work/lsan.supp" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$bin" "${opts[@]}" "$corpus" "${seeds[@]}") >"$log" 2>&1 || rc=$?
  # Executions: the final statistics of a plain run, the last status line of a fork run.
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
  local result=clean
  [ $rc -eq 0 ] || result="finding (exit $rc, see $log)"
  printf '%s\t%s\t%s\t%s\t%s\n' "$(date -Iseconds)" "$t" "$seconds" "${execs:-0}" "$result" >>"$work/runs.tsv"
  echo "$t: ${execs:-0} executions in ${seconds}s, $result"
  [ $rc -eq 0 ]
}

failed=0
running=0
for t in "${targets[@]}"; do
  fuzz_one "$t" &
  running=$((running + 1))
  if [ $running -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
if [ $failed -ne 0 ]; then
  echo "Findings are in $work/findings/" >&2
  exit 1
fi
