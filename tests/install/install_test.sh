#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a temporary prefix and
# checks the binary (stripped, also without --strip), the manual page
# (gzipped; man renders it without a warning and it names every action the
# binary's help lists), the copyright file and the bash completion (its
# answers to a table of command lines). Prints what is wrong and exits 1 at
# the first failure.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  echo "install_test.sh: $*" >&2
  exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  fail "cmake --install failed: $(cat "$tmp/install.log")"
binary=$prefix/bin/quillfen
page=$prefix/share/man/man1/quillfen.1.gz
completion=$prefix/share/bash-completion/completions/quillfen
copyright=$prefix/share/doc/quillfen/copyright
for f in "$binary" "$page" "$completion" "$copyright"; do
  [[ -f $f ]] || fail "not installed: ${f#"$prefix"/}"
done
[[ -x $binary ]] || fail "bin/quillfen is not executable"
[[ $(file -b "$binary") == *", stripped"* ]] ||
  fail "bin/quillfen is not stripped: $(file -b "$binary")"
"$binary" help >"$tmp/help" || fail "the installed binary's help failed"
gzip -t "$page" || fail "the manual page is not gzipped"
grep -q '^License: MIT$' "$copyright" || fail "the copyright file: $(cat "$copyright")"
# --strip as before: the same stripped binary.
cmake --install "$build" --prefix "$tmp/stripped" --strip >/dev/null ||
  fail "cmake --install --strip failed"
cmp -s "$binary" "$tmp/stripped/bin/quillfen" ||
  fail "cmake --install and cmake --install --strip differ"

# The manual page.
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null) ||
  fail "man -l failed: $warnings"
[[ -z $warnings ]] || fail "man -l warns: $warnings"
rendered=$(man -l "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION ACTIONS "SUB-ACTIONS OF ADD" FLAGS \
  SETTINGS "CONFIGURATION FILE" ENVIRONMENT "STATUS AS JSON" "EXIT STATUS" \
  EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "the manual has no $section"
done
# Every action and flag of the help appears in the manual.
mapfile -t actions < <(sed -n '/^Actions:/,/^$/s/^  \([a-z]*\).*/\1/p' "$tmp/help")
mapfile -t flags < <(sed -n 's/^  \(-[A-Za-z]*\)=.*/\1/p' "$tmp/help")
((${#actions[@]} >= 10 && ${#flags[@]} >= 20)) ||
  fail "help lists ${#actions[@]} actions and ${#flags[@]} flags"
for a in "${actions[@]}"; do
  grep -Eq "^       $a( |$)" <<<"$rendered" || fail "the manual lacks action $a"
done
for f in "${flags[@]}"; do
  grep -Eq "^       $f(=| |$)" <<<"$rendered" || fail "the manual lacks flag $f"
done

# The completion, asked as bash asks it, in a directory with migrations.
mkdir -p "$tmp/work/db" "$tmp/work/conf_dir"
cd "$tmp/work"
touch db/20150217103000.json.qlfen db/mig_20150218090000.xml.qlfen db/notes.txt
touch conf_dir/20160101000000.json.qlfen
# shellcheck source=/dev/null
source "$completion"
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  COMPREPLY=()
  _quillfen
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
check() {
  local got
  got=$(complete_line "$1")
  [[ $got == "$2" ]] || fail "completing \"$1\": got \"$got\", expected \"$2\""
}
check "quillfen st" "status"
check "quillfen -noT" "-noTransaction"
check "quillfen -dbType=sq" "sqlite sqlite3"
check "quillfen --color " "always auto never"
check "quillfen -lockMode=" "auto session table"
check "quillfen un" "unlock unmark"
check "quillfen -d app.db -migOutput=" "json sql xml"
check "quillfen add dr" "drop_check drop_column drop_foreign_key drop_index drop_table"
check "quillfen -h db a re" "rename_column rename_table"
check "quillfen add a" "add_check add_column add_foreign_key add_index"
check "quillfen list dt " "mariadb mysql pg postgres postgresql sqlite sqlite3"
check "quillfen l d" "datatypes dt"
check "quillfen create " "conf"
check "quillfen status --" "--exit-code --json"
check "quillfen -lint=" "error off warn"
check "quillfen -migDir=db lint --" "--json"
check "quillfen help add sq" "sql"
check "quillfen help vers" "version"
check "quillfen help ver" "verify version"
check "quillfen drift " "--json"
check "quillfen dump db/no" "db/notes.txt"
check "quillfen -migDir=db squash " "20150217103000 20150218090000"
check "quillfen -migDir db verify 2015021710" "20150217103000"
check "quillfen -migDir=db up " "20150217103000 20150218090000"
check "quillfen -migDir db down 2015021710" "20150217103000"
check "quillfen up " ""
check "quillfen -targets db/no" "db/notes.txt"
check "quillfen -targets=db/no" "db/notes.txt"
check "quillfen -targets=f.txt -migDir=db up --" "--json"
echo '{"MigrationDirectory": "conf_dir/"}' >quillfen.conf.json
check "quillfen redo " "20160101000000"
all=$(complete_line "quillfen ")
[[ $all == *"create"* && $all == *"version"* && $all == *"wait"* ]] ||
  fail "completing the action: $all"
echo "install_test.sh: installed files, manual page and completion are sound"
