#!/usr/bin/env bash
# Runs the benchmarks of docs/PERFORMANCE.md from two Release bench builds
# (-DKELMORA_BUILD_BENCH=ON) in turn, before, after, before, after ..., each
# process pinned to one core, and prints per figure the median of each build
# and the ratio after / before.
#
#   JPEG 24 MP, open to first paint (fitted), baseline and progressive
#   the file list of a folder of 100,000 files
#   the description load and save of a folder of 100,000 pictures
#   the metafile plays and open of the office suite's chart
#
# usage: bench/compare-builds.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR [ROUNDS]
# ROUNDS defaults to 5. Environment: COMPARE_CORE (default 11), the core the
# benchmarks run on; COMPARE_DIR, a folder that keeps the generated folders
# and pictures between calls (default: a temporary folder, removed after).
# The builds are only read. Each round runs every benchmark once per build;
# a figure's median is taken over all rounds.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 BEFORE_BUILD_DIR AFTER_BUILD_DIR [ROUNDS]" >&2
  exit 2
fi
before=$(cd "$1" && pwd) after=$(cd "$2" && pwd) rounds=${3:-5}
core=${COMPARE_CORE:-11}
export QT_QPA_PLATFORM=offscreen

if [ -n "${COMPARE_DIR:-}" ]; then
  work=$COMPARE_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
results="$work/results.txt"
: >"$results"

# The benchmark binary of a build: the first of the names that exists (the
# folders have held their benchmarks under other names).
binary() { # build folder name...
  local build=$1 folder=$2
  shift 2
  for name in "$@"; do
    if [ -x "$build/bench/$folder/$name" ]; then
      echo "$build/bench/$folder/$name"
      return
    fi
  done
  echo "no $* in $build/bench/$folder (a build with -DKELMORA_BUILD_BENCH=ON?)" >&2
  exit 1
}
declare -A bin
for side in before after; do
  build=${!side}
  bin[$side,picture]=$(binary "$build" picture bench_picture picture_bench)
  bin[$side,lists]=$(binary "$build" lists bench_lists)
  bin[$side,descriptions]=$(binary "$build" descriptions bench_descriptions desc_bench)
  bin[$side,metafile]=$(binary "$build" metafile bench_metafile metafile_bench)
done

pinned() { taskset -c "$core" "$@"; }

# One figure: appends "side name milliseconds".
record() { echo "$1 $2 $3" >>"$results"; }

# Google Benchmark's CSV: the medians of the named benchmarks, in ms.
gbench() { # side what binary filter
  local side=$1 what=$2 exe=$3 filter=$4
  pinned "$exe" --benchmark_filter="$filter" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null \
    | awk -F, -v side="$side" -v what="$what" '
        $1 ~ /_median"?$/ {
          name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
          t = $3; u = $5
          if (u == "ns") t /= 1e6; else if (u == "us") t /= 1e3; else if (u == "s") t *= 1e3
          printf "%s %s:%s %.4f\n", side, what, name, t
        }' >>"$results"
}

# The 24 MP JPEGs, as the picture benchmark writes them (its full run, once).
pictures="$work/pictures"
if [ ! -s "$pictures/6000-base.jpg" ] || [ ! -s "$pictures/6000-prog.jpg" ]; then
  echo "writing the JPEG pictures ..."
  mkdir -p "$pictures"
  pinned "${bin[after,picture]}" --runs 1 --dir "$pictures" >/dev/null
fi
mkdir -p "$work/list100k" "$work/desc100k"
export KELMORA_BENCH_DIR="$work/list100k"

for round in $(seq "$rounds"); do
  echo "round $round of $rounds ..."
  for side in before after; do
    for kind in base prog; do
      for _ in 1 2 3; do
        # "load_ms paint_ms peak_kb": open to the end of the first paint.
        ms=$(pinned "${bin[$side,picture]}" --case "$pictures/6000-$kind.jpg" fitted | awk '{ print $1 + $2 }')
        record "$side" "jpeg-24MP-$kind" "$ms"
      done
    done
  done
  for side in before after; do
    gbench "$side" lists "${bin[$side,lists]}" '^BM_(PlainReaddir|FileListUpdate|FileListUpdateShown)$'
  done
  for side in before after; do
    pinned "${bin[$side,descriptions]}" "$work/desc100k" 100000 5 \
      | awk -v side="$side" '$1 == "load" || $1 == "list+load" || $1 == "save" || $1 == "list+bytes" {
          printf "%s descriptions:%s %s\n", side, $1, $2 }' >>"$results"
  done
  for side in before after; do
    gbench "$side" metafile "${bin[$side,metafile]}" '^BM_(PlayChartEmf|PlayChartWmf|OpenChartEmf)$'
  done
done

echo
echo "before: $before"
echo "after:  $after"
echo "$rounds rounds, pinned to core $core; medians in ms; ratio after / before"
echo
awk '
  { v[$2, $1] = v[$2, $1] " " $3; if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 } }
  function median(list,   a, k, i, j, t) {
    k = split(list, a, " ")
    for (i = 2; i <= k; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] + 0 > t + 0; j--) a[j + 1] = a[j]; a[j + 1] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  END {
    printf "| %-40s | %10s | %10s | %6s |\n", "benchmark", "before", "after", "ratio"
    printf "|%s|%s|%s|%s|\n", "------------------------------------------", "-----------:", "-----------:", "-------:"
    for (i = 1; i <= n; i++) {
      b = median(v[order[i], "before"]); a = median(v[order[i], "after"])
      # The ratio is worked out apart: a ">" among the arguments of printf is an
      # output redirection to awk, which wrote the table to a file named "0".
      r = 0; if (b > 0) r = a / b
      printf "| %-40s | %10.3f | %10.3f | %6.3f |\n", order[i], b, a, r
    }
  }' "$results"
