#!/usr/bin/env bash
# Installs the Debian packages quillfen needs to build and to run its tests.
#
#   scripts/install_deps.sh               everything: toolchain, libraries, the
#                                         MariaDB and PostgreSQL servers and
#                                         clients, benchmark tools
#   scripts/install_deps.sh --build-only  only what building and running against
#                                         SQLite needs (no servers)
#   scripts/install_deps.sh --bench       everything, and perf, with which
#                                         bench/run counts instructions
#
# Packages already present are left alone; when nothing is missing the script
# only queries dpkg and returns. Runs apt-get as root, through sudo otherwise.
# Package installs never start system services: the test servers are
# throwaway instances started by scripts/db_servers.sh and
# scripts/db_clusters.sh.
set -euo pipefail

# g++ brings the AddressSanitizer and UndefinedBehaviorSanitizer runtimes
# of the sanitizer test build; clang-14 and its runtime libraries build the
# fuzz targets (libFuzzer), llvm-14's symbolizer names their stack frames;
# clang-format-14 checks the layout of the sources. libpg-query-dev is
# PostgreSQL's grammar, which lint parses stored SQL with. man-db and
# groff-base render the manual page in the install test; dpkg-dev
# (dpkg-shlibdeps) and file find the package's dependencies when cpack
# builds the .deb.
readonly BUILD_PACKAGES=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev
  nlohmann-json3-dev libpugixml-dev
  libpq-dev libmariadb-dev libsqlite3-dev sqlite3 libssl-dev liburiparser-dev
  libpg-query-dev
  clang-14 libclang-rt-14-dev llvm-14 clang-format-14
  man-db groff-base dpkg-dev file
)
# galera-4 (the replication library), rsync (how a joining node copies its
# data) and iproute2 (ss, which that copy uses) serve the three-node cluster
# of scripts/db_clusters.sh; pgbouncer, the pooler in front of PostgreSQL
# that the test of the session lock through transaction pooling starts;
# faketime, which runs one Galera node with its clock ahead.
readonly SERVER_PACKAGES=(
  mariadb-server mariadb-client galera-4 rsync iproute2 faketime
  postgresql postgresql-client pgbouncer
  openssl
  hyperfine time
)
readonly BENCH_PACKAGES=(linux-perf)
readonly POLICY=/usr/sbin/policy-rc.d
readonly POLICY_SAVED=/usr/sbin/policy-rc.d.quillfen-saved

usage() {
  echo "usage: $0 [--build-only | --bench]" >&2
  exit 2
}

packages=("${BUILD_PACKAGES[@]}")
case "${1-}" in
  "") packages+=("${SERVER_PACKAGES[@]}") ;;
  --build-only) ;;
  --bench) packages+=("${SERVER_PACKAGES[@]}" "${BENCH_PACKAGES[@]}") ;;
  *) usage ;;
esac
[[ $# -le 1 ]] || usage

is_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install_deps.sh: not root and sudo is missing; install as root: ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# A policy-rc.d that answers 101 makes invoke-rc.d (and deb-systemd-invoke)
# refuse every service start during the install. Any policy file already in
# place is set aside and put back afterwards.
restore_policy() {
  "${as_root[@]}" rm -f "$POLICY"
  if [[ -e "$POLICY_SAVED" ]]; then
    "${as_root[@]}" mv -f "$POLICY_SAVED" "$POLICY"
  fi
}
trap restore_policy EXIT
# A saved file left by an interrupted earlier run is the original: keep it.
if [[ -e "$POLICY" && ! -e "$POLICY_SAVED" ]]; then
  "${as_root[@]}" mv -f "$POLICY" "$POLICY_SAVED"
fi
printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$POLICY" >/dev/null
"${as_root[@]}" chmod 755 "$POLICY"

echo "install_deps.sh: installing ${missing[*]}"
apt_get=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive
  apt-get -y -q -o DPkg::Lock::Timeout=300)
"${apt_get[@]}" update
"${apt_get[@]}" install --no-install-recommends "${missing[@]}"

still_missing=()
for p in "${missing[@]}"; do
  is_installed "$p" || still_missing+=("$p")
done
if [[ ${#still_missing[@]} -gt 0 ]]; then
  echo "install_deps.sh: still not installed: ${still_missing[*]}" >&2
  exit 1
fi
