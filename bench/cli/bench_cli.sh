#!/usr/bin/env bash
# Whole-process timings of kelmora-desc against the plain tools, warm, in one
# run so that the machine's load weighs on both sides alike:
#   list of a 100,000-record folder   vs  cat of its "@.KMD"
#   find -r over 1,000 folders of 1,000 records  vs  grep -r -c of the same text
# Each pair runs alternately RUNS times after a warming run; medians are reported.
# With BEFORE=another/kelmora-desc the listing also times that build in turn
# with the two others, for a ratio of before and after within one run.
# usage: bench_cli.sh KELMORA_DESC MAKE_DESC_TREE [WORK_DIR]
set -euo pipefail
tool=$1 make=$2
work=${3:-$(mktemp -d)}
runs=${RUNS:-7}
mkdir -p "$work"
[ -e "$work/flat/@.KMD" ] || "$make" "$work/flat" 1 100000
[ -e "$work/tree/9/999/@.KMD" ] || "$make" "$work/tree" 1000 1000

# pair "program..." "reference..." [...]: the commands run in turn, RUNS
# times each after one warming run of each, so that a change in the
# machine's load weighs on all; prints their medians in milliseconds.
pair() {
  local n=$# cmd i t0 t1
  local -a times
  for cmd in "$@"; do eval "$cmd" >/dev/null 2>&1 || true; done
  for _ in $(seq "$runs"); do
    i=0
    for cmd in "$@"; do
      t0=$(date +%s%N)
      eval "$cmd" >/dev/null 2>&1 || true
      t1=$(date +%s%N)
      times[i]+="$(( (t1 - t0) / 1000 )) "
      i=$((i + 1))
    done
  done
  local mid=$(( (runs + 1) / 2 ))
  for (( i = 0; i < n; i++ )); do
    printf '%s\n' ${times[i]} | sort -n | sed -n "${mid}p" | awk '{ printf "%.1f ", $1 / 1000 }'
  done
  echo
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

if [ -n "${BEFORE:-}" ]; then
  read -r list before cat < <(pair "'$tool' list '$work/flat'" "'$BEFORE' list '$work/flat'" "cat '$work/flat/@.KMD'")
  echo "list, 100,000 records: kelmora-desc ${list} ms, before ${before} ms (ratio $(ratio "$before" "$cat")), cat ${cat} ms, ratio $(ratio "$list" "$cat") (goal <= 1.5)"
else
  read -r list cat < <(pair "'$tool' list '$work/flat'" "cat '$work/flat/@.KMD'")
  echo "list, 100,000 records: kelmora-desc ${list} ms, cat ${cat} ms, ratio $(ratio "$list" "$cat") (goal <= 1.5)"
fi
[ -n "${LIST_ONLY:-}" ] && exit 0
# grep's output goes to a file: with standard output on /dev/null GNU grep
# stops reading each file at its first match (it behaves as -q), which is not
# a count. kelmora-desc writes to a file alike. The /dev/null figures follow
# for comparison with the earlier notes.
read -r find grep < <(pair "'$tool' find -r harbour '$work/tree' >'$work/find.out'" "grep -r -c harbour '$work/tree' >'$work/grep.out'")
echo "find -r, 1,000 folders / 1,000,000 records: kelmora-desc ${find} ms, grep -r -c ${grep} ms, ratio $(ratio "$find" "$grep") (goal <= 1.5)"
read -r find grep < <(pair "'$tool' find -r harbour '$work/tree'" "grep -r -c harbour '$work/tree'")
echo "  the same to /dev/null (grep stops at each file's first match): kelmora-desc ${find} ms, grep ${grep} ms, ratio $(ratio "$find" "$grep")"
hits=$("$tool" find -r harbour "$work/tree" | wc -l)
echo "find -r hits: $hits"
