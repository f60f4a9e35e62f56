#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts throwaway MariaDB
# and PostgreSQL servers, runs every test through CTest with their connection
# settings exported, and stops those servers however the run ends (tests
# failing, an error in this script, an interrupt). Exits with CTest's status.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# Under /tmp rather than $TMPDIR: the server users must be able to reach it,
# and unix socket paths must stay short.
STATE_DIR=$(mktemp -d /tmp/quillfen-db.XXXXXX)
# shellcheck disable=SC2317  # called from the EXIT trap
stop_servers() {
  bash scripts/db_servers.sh stop "$STATE_DIR" ||
    echo "test.sh: stopping the test servers failed; see $STATE_DIR" >&2
}
trap stop_servers EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

bash scripts/db_servers.sh start "$STATE_DIR"
# shellcheck source=/dev/null
source "$STATE_DIR/env"
export QUILLFEN_REQUIRE_SERVERS=1

status=0
ctest --test-dir build -j"$(nproc)" --output-on-failure --timeout 300 || status=$?
exit "$status"
