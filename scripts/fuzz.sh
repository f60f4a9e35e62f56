#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ and runs each for a while.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]
#
# SECONDS is the time each target runs (default 30); TARGETs are names such
# as json_reader (default: every fuzz/*_fuzzer.cc). The targets are built
# with clang in build-fuzz/ (QUILLFEN_FUZZ=ON: AddressSanitizer,
# LeakSanitizer and UndefinedBehaviorSanitizer on, the libraries
# instrumented for libFuzzer) and run side by side, as many at a time as
# there are processors. Each starts from a copy of its seed corpus
# fuzz/corpus/TARGET/ (the committed corpus is never written to) with
# fuzz/TARGET.dict, or the dictionary of its format, when there is one.
#
# Exits 0 when every target ran clean, 1 when any found a crash, a broken
# invariant, a leak, a sanitizer error or an input that runs too long; for
# each such target it prints the report and where the reproducer was
# written. Everything of the last run stays in build-fuzz/run/TARGET/ (log,
# corpus, reproducers) until the next run replaces it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

readonly BUILD_DIR=$root/build-fuzz
readonly RUN_DIR=$BUILD_DIR/run
# An input that takes longer than this is reported as a hang.
readonly INPUT_TIMEOUT=20

usage() {
  echo "usage: $0 [SECONDS [TARGET...]]" >&2
  exit 2
}
say() { echo "fuzz.sh: $*"; }

seconds=${1:-30}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
shift $(($# > 0 ? 1 : 0))

all_targets=()
for f in fuzz/*_fuzzer.cc; do
  name=${f#fuzz/}
  all_targets+=("${name%_fuzzer.cc}")
done
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ -f fuzz/${t}_fuzzer.cc ]] || {
    echo "fuzz.sh: no fuzz target $t (have: ${all_targets[*]})" >&2
    exit 2
  }
done

bash scripts/install_deps.sh --build-only

find_tool() {
  local t
  for t in "$@"; do
    if command -v "$t" >/dev/null; then
      command -v "$t"
      return 0
    fi
  done
  return 1
}
cc=$(find_tool clang-14 clang) || { echo "fuzz.sh: clang is missing" >&2; exit 1; }
cxx=$(find_tool clang++-14 clang++) || { echo "fuzz.sh: clang++ is missing" >&2; exit 1; }

build=("fuzz_all")
if [[ ${#targets[@]} -lt ${#all_targets[@]} ]]; then
  build=("${targets[@]/#/fuzz_}")
fi
# -O1 and line tables: quick to build, fast enough to fuzz, and every frame
# of a report named with its line.
CC=$cc CXX=$cxx cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DQUILLFEN_FUZZ=ON >/dev/null
cmake --build "$BUILD_DIR" --target "${build[@]}"

# The dictionary of a target: its own, else that of the format it reads.
dictionary_of() {
  local t=$1
  if [[ -f fuzz/$t.dict ]]; then
    echo "fuzz/$t.dict"
    return
  fi
  case $t in
    json_*) echo fuzz/json.dict ;;
    xml_*) echo fuzz/xml.dict ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
if [[ -z ${ASAN_SYMBOLIZER_PATH-} && -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi

rm -rf -- "$RUN_DIR"
mkdir -p "$RUN_DIR"

declare -A pid_target=() target_status=()
# shellcheck disable=SC2317  # called from the traps
stop_running() {
  local pid
  for pid in "${!pid_target[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
}
trap 'stop_running; exit 130' INT
trap 'stop_running; exit 143' TERM

start_target() {
  local t=$1 dir=$RUN_DIR/$1 dict opts=()
  mkdir -p "$dir/corpus" "$dir/tmp"
  cp -- fuzz/corpus/"$t"/* "$dir/corpus/"
  dict=$(dictionary_of "$t")
  [[ -n $dict ]] && opts+=("-dict=$root/$dict")
  # Its own TMPDIR: the configuration target writes its files there.
  (cd "$dir" && exec env TMPDIR="$dir/tmp" "$BUILD_DIR/fuzz/fuzz_$t" "${opts[@]}" \
    -max_total_time="$seconds" -timeout="$INPUT_TIMEOUT" \
    -artifact_prefix="$dir/" -print_final_stats=1 \
    "$dir/corpus" </dev/null >"$dir/log" 2>&1) &
  pid_target[$!]=$t
}

wait_one() {
  local pid status=0
  wait -n -p pid "${!pid_target[@]}" || status=$?
  target_status[${pid_target[$pid]}]=$status
  unset "pid_target[$pid]"
}

jobs=$(nproc)
say "running ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for t in "${targets[@]}"; do
  while [[ ${#pid_target[@]} -ge $jobs ]]; do wait_one; done
  start_target "$t"
done
while [[ ${#pid_target[@]} -gt 0 ]]; do wait_one; done

# The part of a log that tells what went wrong: from the first report line
# to libFuzzer's summary.
report_of() {
  sed -n '/invariant broken\|==[0-9]*==ERROR\|==[0-9]*== ERROR\|runtime error:\|ALARM\|out-of-memory/,/^SUMMARY\|^Test unit written/p' "$1" |
    head -n 80
}

failed=()
for t in "${targets[@]}"; do
  dir=$RUN_DIR/$t
  status=${target_status[$t]}
  shopt -s nullglob
  reproducers=("$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-*)
  shopt -u nullglob
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)
  if [[ $status -eq 0 && ${#reproducers[@]} -eq 0 ]]; then
    say "$t: clean (${runs:-?} inputs in ${seconds}s)"
    continue
  fi
  failed+=("$t")
  {
    echo "fuzz.sh: $t: FAILED (exit status $status)"
    report_of "$dir/log" | sed 's/^/    /'
    if [[ ${#reproducers[@]} -gt 0 ]]; then
      for r in "${reproducers[@]}"; do
        echo "fuzz.sh: $t: reproducer written to $r"
        echo "fuzz.sh: $t: rerun it with: $BUILD_DIR/fuzz/fuzz_$t $r"
      done
    else
      echo "fuzz.sh: $t: no reproducer was written; see the log"
    fi
    echo "fuzz.sh: $t: whole log: $dir/log"
  } >&2
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz.sh: ${#failed[@]} of ${#targets[@]} targets failed: ${failed[*]}" >&2
  exit 1
fi
say "all ${#targets[@]} targets ran clean"
