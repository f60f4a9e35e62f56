#!/usr/bin/env bash
# Builds quillfen and runs its main job on an embedded SQLite database: a few
# migrations are generated, applied, reversed and redone on a database file.
# No server is needed. The work directory is kept and printed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install_deps.sh --build-only
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quillfen

work="$(mktemp -d /tmp/quillfen-demo-XXXXXX)"
q="$root/build/quillfen"
cd "$work"
mkdir migrations
step() { printf '\n$ quillfen'; printf ' %q' "$@"; printf '\n'; "$q" "$@"; }

# Save the settings once; every later command reads them from quillfen.conf.json.
step -dbType=sqlite3 -d demo.db -migDir=migrations create conf
step add create_table users id:int 'email:varchar(100)'
step add add_column users age:int 'nick:varchar(30)'
step add add_index users email
step add rename_table users members
step create
step up
step down
step redo
step down 2
step up

printf '\nSchema of %s/demo.db:\n' "$work"
sqlite3 demo.db .schema
printf '\nHistory:\n'
sqlite3 demo.db 'SELECT version FROM schema_migrations ORDER BY version'
printf '\nMigration files and settings are in %s\n' "$work"
