#!/usr/bin/env bash
# package_test.sh BUILD_DIR: builds the Debian package with cpack into a
# temporary directory and checks it with dpkg-deb: its control data (name,
# version, the runtime libraries it depends on, those opened at run time
# included, each once) and its contents (the binary, the gzipped manual
# page, the completion, the copyright file), then unpacks it and runs the
# binary it holds. Exits 1 at the first fault.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
fail() {
  echo "package_test.sh: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" \
  >"$tmp/cpack.log" 2>&1 || fail "cpack failed: $(cat "$tmp/cpack.log")"
shopt -s nullglob
debs=("$tmp"/out/*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == quillfen ]] || fail "package name: $(field Package)"
[[ $(field Version) == 0.4 ]] || fail "version: $(field Version)"
depends=$(field Depends)
for lib in libsqlite3-0 libpq5 libmariadb3 libssl3 liburiparser1 libpg-query1504.0 \
  libc6 libstdc++6; do
  grep -Eq "(^|[ ,])${lib//+/\\+}([ ,(]|$)" <<<"$depends" ||
    fail "Depends lacks $lib: $depends"
done
# Each package once, whatever its version constraint.
duplicated=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort | uniq -d)
[[ -z $duplicated ]] || fail "Depends names $duplicated more than once: $depends"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"

contents=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c cannot list the package"
for f in ./usr/bin/quillfen ./usr/share/man/man1/quillfen.1.gz \
  ./usr/share/bash-completion/completions/quillfen \
  ./usr/share/doc/quillfen/copyright; do
  grep -q " $f\$" <<<"$contents" || fail "the package lacks $f: $contents"
done
grep -q '^-rwxr-xr-x root/root .* ./usr/bin/quillfen$' <<<"$contents" ||
  fail "bin/quillfen is not an executable owned by root: $contents"

dpkg-deb -x "$deb" "$tmp/root"
gzip -t "$tmp/root/usr/share/man/man1/quillfen.1.gz" ||
  fail "the manual page is not gzipped"
grep -q '^Files: \*$' "$tmp/root/usr/share/doc/quillfen/copyright" ||
  fail "the copyright file is not in Debian's form"
out=$("$tmp/root/usr/bin/quillfen" help) || fail "the packaged binary failed"
[[ $out == "quillfen version 0.4"* ]] || fail "the packaged binary says: $out"
echo "package_test.sh: $(basename "$deb") is sound"
