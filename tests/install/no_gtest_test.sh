#!/usr/bin/env bash
# no_gtest_test.sh SOURCE_DIR: configures the sources where GoogleTest
# cannot be found. With BUILD_TESTING=OFF that must work, the tool, its
# manual page and its completion must be buildable (ninja's dry run of their
# targets) and no test executable must be; with the tests asked for it must
# fail, so the check above means something. Exits 1 at the first fault.
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  echo "no_gtest_test.sh: $*" >&2
  exit 1
}

configure() {
  cmake -S "$src" -B "$tmp/$1" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    "${@:2}" >"$tmp/$1.log" 2>&1
}

configure with-tests &&
  fail "configured with the tests although GoogleTest cannot be found"
configure tool-only -DBUILD_TESTING=OFF ||
  fail "configuring with BUILD_TESTING=OFF failed: $(cat "$tmp/tool-only.log")"
ninja -C "$tmp/tool-only" -n quillfen docs man_page_gz >"$tmp/plan.log" ||
  fail "the tool cannot be built without GoogleTest: $(cat "$tmp/plan.log")"
tests=$(ninja -C "$tmp/tool-only" -t targets all | grep -E '_test(: |$)' || true)
[[ -z $tests ]] || fail "test targets configured without the tests: $tests"
echo "no_gtest_test.sh: the tool configures and builds without GoogleTest"
