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

# pair "program..." "reference...": the two commands run alternately, RUNS
# times each after one warming run of each, so that a change in the
# machine's load weighs on both; prints the two medians in milliseconds.
pair() {
  local a=() b=()
  eval "$1" >/dev/null 2>&1 || true
  eval "$2" >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    local t0 t1 t2
    t0=$(date +%s%N)
    eval "$1" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    eval "$2" >/dev/null 2>&1 || true
    t2=$(date +%s%N)
    a+=($(( (t1 - t0) / 1000 )))
    b+=($(( (t2 - t1) / 1000 )))
  done
  local mid=$(( (runs + 1) / 2 ))
  printf '%s\n' "${a[@]}" | sort -n | sed -n "${mid}p" | awk '{ printf "%.1f ", $1 / 1000 }'
  printf '%s\n' "${b[@]}" | sort -n | sed -n "${mid}p" | awk '{ printf "%.1f\n", $1 / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# three "a..." "b..." "c...": as pair, for three commands in turn.
three() {
  local a=() b=() c=()
  for cmd in "$1" "$2" "$3"; do eval "$cmd" >/dev/null 2>&1 || true; done
  for _ in $(seq "$runs"); do
    local t0 t1 t2 t3
    t0=$(date +%s%N)
    eval "$1" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    eval "$2" >/dev/null 2>&1 || true
    t2=$(date +%s%N)
    eval "$3" >/dev/null 2>&1 || true
    t3=$(date +%s%N)
    a+=($(( (t1 - t0) / 1000 )))
    b+=($(( (t2 - t1) / 1000 )))
    c+=($(( (t3 - t2) / 1000 )))
  done
  local mid=$(( (runs + 1) / 2 ))
  for v in "${a[*]}" "${b[*]}" "${c[*]}"; do
    printf '%s\n' $v | sort -n | sed -n "${mid}p" | awk '{ printf "%.1f ", $1 / 1000 }'
  done
  echo
}

if [ -n "${BEFORE:-}" ]; then
  read -r list before cat < <(three "'$tool' list '$work/flat'" "'$BEFORE' list '$work/flat'" "cat '$work/flat/@.KMD'")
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
