#!/usr/bin/env bash
# The test command: installs what is missing; checks that the sources are
# laid out as .clang-format says (scripts/check_format.sh); builds the suite
# once, with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer, in build-sanitize/; starts throwaway MariaDB
# and PostgreSQL servers (scripts/db_servers.sh) and clusters, a three-node
# Galera cluster and a PostgreSQL primary with a hot standby
# (scripts/db_clusters.sh), and runs every test through CTest with their
# connection settings exported; stops those servers however the run ends
# (tests failing, an error in this script, an interrupt); then builds the
# fuzz targets with clang and runs each for FUZZ_SECONDS (default 30) from
# its seed corpus (scripts/fuzz.sh).
#
# Fails (exit 1) when a source file is not formatted, when a test fails,
# when any process of the suite -- a test or a quillfen run a test started
# -- reported a sanitizer error, or when a fuzz target found a fault.
# Sanitizer reports of the suite are written to
# build-sanitize/sanitizer-reports/ and printed at the end.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$(pwd)

readonly BUILD_DIR=$root/build-sanitize
readonly REPORT_DIR=$BUILD_DIR/sanitizer-reports
fuzz_seconds=${FUZZ_SECONDS:-30}

bash scripts/install_deps.sh
status=0

# Under /tmp rather than $TMPDIR: the server users must be able to reach
# them, and unix socket paths must stay short.
STATE_DIR=$(mktemp -d /tmp/quillfen-db.XXXXXX)
CLUSTER_DIR=$(mktemp -d /tmp/quillfen-cl.XXXXXX)
# Not inside CLUSTER_DIR, which start wants empty.
CLUSTER_LOG=$(mktemp /tmp/quillfen-cl-start.XXXXXX)
cluster_start_pid=''
servers_up=1
# shellcheck disable=SC2317  # called from the EXIT trap and below
stop_servers() {
  ((servers_up)) || return 0
  servers_up=0
  # A start still going (the run ended early) is told to end what it has
  # started, as it does on an interrupt, before its directory is stopped.
  if [[ -n $cluster_start_pid ]]; then
    kill -TERM "$cluster_start_pid" 2>/dev/null || true
    wait "$cluster_start_pid" 2>/dev/null || true
    cluster_start_pid=''
  fi
  bash scripts/db_clusters.sh stop "$CLUSTER_DIR" ||
    echo "test.sh: stopping the test clusters failed; see $CLUSTER_DIR" >&2
  rm -f -- "$CLUSTER_LOG"
  bash scripts/db_servers.sh stop "$STATE_DIR" ||
    echo "test.sh: stopping the test servers failed; see $STATE_DIR" >&2
}
trap stop_servers EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The clusters take about ten seconds, mostly spent waiting for their nodes
# to join and copy their data: started first, in the background, they come
# up while the sources are checked and built. Their output goes to a log,
# shown once they are up, so that it does not cut through the build's.
bash scripts/db_clusters.sh start "$CLUSTER_DIR" >"$CLUSTER_LOG" 2>&1 &
cluster_start_pid=$!

bash scripts/check_format.sh || status=1
# Unoptimised: on two processors it builds in half the time of -O2, and the
# suite runs in seconds either way.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUILLFEN_SANITIZE=ON
cmake --build "$BUILD_DIR"

bash scripts/db_servers.sh start "$STATE_DIR"
cluster_started=0
wait "$cluster_start_pid" && cluster_started=1
cluster_start_pid=''
cat "$CLUSTER_LOG"
if ((!cluster_started)); then
  echo "test.sh: starting the test clusters failed (above)" >&2
  exit 1
fi

# Every report goes to a file of its own (the log path, the program's name
# and its PID), so that one from a quillfen run whose output a test does not
# look at is not lost either. The first error ends the process that made it.
rm -rf -- "$REPORT_DIR"
mkdir -p "$REPORT_DIR"
sanitizer_env=(
  ASAN_OPTIONS="log_path=$REPORT_DIR/asan:log_exe_name=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
  UBSAN_OPTIONS="log_path=$REPORT_DIR/ubsan:log_exe_name=1:print_stacktrace=1:halt_on_error=1"
)

(
  # shellcheck source=/dev/null
  source "$STATE_DIR/env"
  # shellcheck source=/dev/null
  source "$CLUSTER_DIR/env"
  export QUILLFEN_REQUIRE_SERVERS=1
  exec env "${sanitizer_env[@]}" \
    ctest --test-dir "$BUILD_DIR" -j"$(nproc)" --output-on-failure --timeout 300
) || status=1
stop_servers

shopt -s nullglob
reports=("$REPORT_DIR"/*)
shopt -u nullglob
if [[ ${#reports[@]} -gt 0 ]]; then
  status=1
  for r in "${reports[@]}"; do
    echo "test.sh: sanitizer report $r:" >&2
    sed 's/^/    /' "$r" >&2
  done
  echo "test.sh: ${#reports[@]} sanitizer reports from the suite (above)" >&2
fi

bash scripts/fuzz.sh "$fuzz_seconds" || status=1
exit "$status"
