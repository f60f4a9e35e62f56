#!/usr/bin/env bash
# Throwaway MariaDB and PostgreSQL 15 servers for the tests.
#
#   scripts/db_servers.sh start STATE_DIR
#   scripts/db_servers.sh start-one postgres|mariadb STATE_DIR PORT
#   scripts/db_servers.sh restart STATE_DIR
#   scripts/db_servers.sh stop STATE_DIR
#
# start: STATE_DIR must be missing or empty. Both servers get fresh data
#   directories under STATE_DIR, listen on 127.0.0.1 only, on free ports, with
#   their unix sockets inside STATE_DIR. Each gets a user quillfen (password
#   below) that owns a database quillfen_test and may create and drop further
#   databases, and create logins and grant them rights (so tests can make
#   throwaway logins of their own); the user and the database exist before
#   the server accepts its first TCP connection. Both offer TLS (and accept
#   plain connections too) with a server certificate made at start by a CA of
#   its own, in STATE_DIR/tls: the certificate names IP:127.0.0.1 only, so a
#   client that checks host names accepts it for 127.0.0.1 and refuses it for
#   "localhost". STATE_DIR/env then holds the export lines the tests read
#   (QUILLFEN_TEST_MYSQL_*, QUILLFEN_TEST_PG_*, and QUILLFEN_TEST_TLS_CA, the
#   CA's certificate, and QUILLFEN_TEST_TLS_OTHER_CA, a CA that signed
#   nothing, with the same name, and QUILLFEN_TEST_PG_LOG, PostgreSQL's log
#   file, where the statements of a database are logged once the test user
#   has set log_statement for it). If a server does not come up, the script
#   prints its log tail, ends what it had started and exits 1; STATE_DIR is
#   kept so the logs can be read.
# start-one: the same for ONE server of the given kind, WITHOUT TLS, on the
#   given PORT of 127.0.0.1 (failing when something listens there), with the
#   same user, password and database; STATE_DIR/env holds its settings only
#   (QUILLFEN_TEST_PG_* or QUILLFEN_TEST_MYSQL_*). For tests that need a
#   server that comes up later than the client waiting for it, or one
#   without TLS. About a second on an idle machine.
# restart: stops the servers that start or start-one left in STATE_DIR and
#   starts them again on the same ports with the same data (and TLS where
#   they had it), for tests of what a server restart changes. STATE_DIR/env
#   stays valid.
# stop: ends only the server processes start or start-one left in STATE_DIR
#   (the PIDs it recorded, or the servers' own pid files there), checking
#   each PID still belongs to a process under STATE_DIR; waits for them;
#   removes STATE_DIR. A missing STATE_DIR is not an error, so stop is safe
#   to run from an EXIT trap whatever start did.
#
# As root the servers run as the mysql and postgres users (PostgreSQL refuses
# to run as root); otherwise as the invoking user.
set -euo pipefail

readonly PG_BIN=/usr/lib/postgresql/15/bin
readonly TEST_USER=quillfen
# Holds @ / and : on purpose, so the tests show credentials are passed safely.
readonly TEST_PASSWORD='qf@pw/1:x'
readonly TEST_DB=quillfen_test
readonly MARKER=.quillfen-db-servers
readonly READY_SECONDS=60
readonly STOP_SECONDS=60
readonly PORT_ATTEMPTS=5

say() { echo "db_servers.sh: $*"; }
die() { echo "db_servers.sh: $*" >&2; exit 1; }
usage() {
  echo "usage: $0 start STATE_DIR | start-one postgres|mariadb STATE_DIR PORT | restart STATE_DIR | stop STATE_DIR" >&2
  exit 2
}

# Single-quotes a word for a shell (for the env file).
shell_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# A single-quoted literal for MariaDB SQL or postgresql.conf, where a
# backslash escapes.
quote_escaping() {
  local s=${1//\\/\\\\}
  printf "'%s'" "${s//\'/\'\'}"
}
# A single-quoted PostgreSQL SQL literal (standard_conforming_strings is on).
pg_literal() { printf "'%s'" "${1//\'/\'\'}"; }

# ---------------------------------------------------------------- processes

# True while PID is a live (not zombie) process whose command line names
# STATE_DIR: a recorded PID that the system has since reused is not ours.
is_our_process() {
  local pid=$1 state
  [[ -r /proc/$pid/stat ]] || return 1
  state=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [[ -n $state && $state != Z && $state != X ]] || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$STATE"
}

# The PID of server NAME: the one start recorded in STATE_DIR/NAME.pid, or,
# when start was cut short before recording it, the server's own pid file.
# Empty when neither names a live process of ours.
server_pid() {
  local name=$1 own_pid_file=$2 file pid
  for file in "$STATE/$name.pid" "$own_pid_file"; do
    [[ -f $file ]] || continue
    pid=$(head -n 1 "$file" 2>/dev/null || true)
    if [[ $pid =~ ^[0-9]+$ ]] && is_our_process "$pid"; then
      echo "$pid"
      return 0
    fi
  done
}

# Signals server NAME and waits until it is gone.
stop_server() {
  local name=$1 signal=$2 pid deadline
  pid=$(server_pid "$name" "$3")
  if [[ -n $pid ]]; then
    kill "-$signal" "$pid" 2>/dev/null || true
    deadline=$((SECONDS + STOP_SECONDS))
    while is_our_process "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
    if is_our_process "$pid"; then
      echo "db_servers.sh: $name (pid $pid) did not stop in ${STOP_SECONDS}s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      deadline=$((SECONDS + 10))
      while is_our_process "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
    fi
  fi
  rm -f "$STATE/$name.pid"
}

stop_servers() {
  # SIGINT is PostgreSQL's fast shutdown; SIGTERM would wait for clients.
  stop_server postgres INT "$STATE/postgres/data/postmaster.pid"
  stop_server mariadb TERM "$STATE/mariadb/mariadbd.pid"
}

# ---------------------------------------------------------------- ports

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port that nothing listens on, below the ephemeral range when there is room
# there, so outgoing connections do not take it between probe and bind. Two
# starts running at once may still pick the same port; the loser sees the
# bind fail and tries another.
pick_port() {
  local lo=32768 hi=60999 min max p
  read -r lo hi </proc/sys/net/ipv4/ip_local_port_range || true
  if ((lo > 11000)); then
    min=10000 max=$((lo - 1))
  elif ((hi < 64535)); then
    min=$((hi + 1)) max=65535
  else
    min=10000 max=65535
  fi
  for _ in $(seq 100); do
    p=$((min + (RANDOM * 32768 + RANDOM) % (max - min + 1)))
    if ! port_in_use "$p"; then
      echo "$p"
      return 0
    fi
  done
  die "found no free port in $min-$max"
}

# ---------------------------------------------------------------- helpers

# The user a server runs as: the given system user when root, else ourselves.
server_user() {
  if ((EUID == 0)); then echo "$1"; else id -un; fi
}

# Runs a command as the user that owns the servers.
as_owner() {
  local owner=$1
  shift
  if ((EUID == 0)); then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

# Creates DIR for the server user and checks that user can reach it.
make_owned_dir() {
  local owner=$1 dir=$2
  mkdir -p "$dir"
  if ((EUID == 0)); then
    id "$owner" >/dev/null 2>&1 || die "system user $owner is missing (is its server package installed?)"
    chown "$owner:" "$dir"
    runuser -u "$owner" -- test -w "$dir" ||
      die "user $owner cannot write $dir: a parent directory is not searchable; choose a STATE_DIR under /tmp"
  fi
}

print_log_tail() {
  local name=$1 log=$2
  echo "db_servers.sh: last lines of $name's log $log:" >&2
  if [[ -f $log ]]; then tail -n 30 "$log" | sed 's/^/    /' >&2; else echo "    (no log)" >&2; fi
}

# Waits until "$@" succeeds. Returns 1 when PID exits first, 2 on timeout.
wait_ready() {
  local pid=$1 deadline=$((SECONDS + READY_SECONDS))
  shift
  until "$@" >/dev/null 2>&1; do
    is_our_process "$pid" || return 1
    ((SECONDS < deadline)) || return 2
    sleep 0.1
  done
}

check_socket_path() {
  # sun_path holds 108 bytes including the terminating NUL.
  ((${#1} <= 107)) || die "socket path $1 is too long for a unix socket; choose a shorter STATE_DIR"
}

# ---------------------------------------------------------------- TLS

TLS_DIR=''
# The CA's name; the CA that signed nothing has the same one, so that a
# client which matched issuers by name alone would take it too.
readonly CA_NAME='quillfen test CA'

# Makes STATE_DIR/tls: ca.pem, server.pem (signed by it, for IP:127.0.0.1
# only), server.key (copied by each server into its own directory, readable
# by that server's user only, and then removed) and other-ca.pem. EC P-256
# keys: made at once, and both servers' TLS libraries take them. The CA keys
# are removed once used.
make_tls() {
  TLS_DIR="$STATE/tls"
  command -v openssl >/dev/null || die "openssl is missing (is it installed? scripts/install_deps.sh installs it)"
  mkdir -m 755 "$TLS_DIR"
  local cnf="$TLS_DIR/openssl.cnf" log="$TLS_DIR/openssl.log"
  local key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  cat >"$cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server_ext]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
authorityKeyIdentifier = keyid
CNF
  if ! (
    umask 077
    cd "$TLS_DIR"
    for ca in ca other-ca; do
      openssl req -x509 -new -config "$cnf" -extensions ca_ext "${key[@]}" \
        -keyout "$ca.key" -out "$ca.pem" -days 7 -subj "/CN=$CA_NAME"
    done
    openssl req -new -config "$cnf" "${key[@]}" -keyout server.key \
      -out server.csr -subj "/CN=quillfen test server"
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key \
      -set_serial "0x$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" -days 7 \
      -extfile "$cnf" -extensions server_ext -out server.pem
  ) >"$log" 2>&1; then
    print_log_tail openssl "$log"
    die "the test certificates could not be made"
  fi
  rm -f "$TLS_DIR"/{ca.key,other-ca.key,server.csr}
  chmod 644 "$TLS_DIR"/{ca.pem,other-ca.pem,server.pem}
}

# Copies the server key to DEST, readable by OWNER only.
install_server_key() {
  local owner=$1 dest=$2
  (umask 077 && cp "$TLS_DIR/server.key" "$dest")
  if ((EUID == 0)); then chown "$owner:" "$dest"; fi
}

# ---------------------------------------------------------------- ports of one start

# The port to try next: the one start-one was given, else a free one.
FIXED_PORT=''
next_port() {
  if [[ -n $FIXED_PORT ]]; then echo "$FIXED_PORT"; else pick_port; fi
}
port_attempts() {
  if [[ -n $FIXED_PORT ]]; then echo 1; else echo "$PORT_ATTEMPTS"; fi
}
# Called when the server found its port taken: start-one gives up.
port_taken() {
  [[ -z $FIXED_PORT ]] || die "port $FIXED_PORT on 127.0.0.1 is in use"
}

# ---------------------------------------------------------------- MariaDB

MY_DIR='' MY_SOCK='' MY_PORT=''

# Starts MariaDB; with TLS=tls it offers TLS with the test certificate.
start_mariadb() {
  local tls=$1 owner log pid result
  owner=$(server_user mysql)
  MY_DIR="$STATE/mariadb"
  MY_SOCK="$MY_DIR/mariadbd.sock"
  log="$MY_DIR/mariadbd.log"
  check_socket_path "$MY_SOCK"
  make_owned_dir "$owner" "$MY_DIR"
  as_owner "$owner" mkdir "$MY_DIR/data" "$MY_DIR/tmp"

  local user_opt=()
  ((EUID == 0)) && user_opt=(--user=mysql)
  if ! mariadb-install-db --no-defaults --datadir="$MY_DIR/data" "${user_opt[@]}" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
    >"$MY_DIR/install.log" 2>&1; then
    print_log_tail "mariadb-install-db" "$MY_DIR/install.log"
    die "MariaDB data directory could not be initialised"
  fi

  # The server runs the init file before it answers its first connection, so
  # the test user exists as soon as anyone can connect. Repeatable, for a
  # second attempt on another port.
  local pw init="$MY_DIR/init.sql"
  pw=$(quote_escaping "$TEST_PASSWORD")
  (umask 077 && as_owner "$owner" tee "$init" >/dev/null) <<SQL
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE USER IF NOT EXISTS '$TEST_USER'@'127.0.0.1' IDENTIFIED BY $pw;
CREATE USER IF NOT EXISTS '$TEST_USER'@'localhost' IDENTIFIED BY $pw;
GRANT ALL PRIVILEGES ON *.* TO '$TEST_USER'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$TEST_USER'@'localhost' WITH GRANT OPTION;
CREATE DATABASE IF NOT EXISTS $TEST_DB;
SQL
  local tls_opt=()
  if [[ $tls == tls ]]; then
    install_server_key "$owner" "$MY_DIR/server.key"
    tls_opt=(--ssl-cert="$TLS_DIR/server.pem" --ssl-key="$MY_DIR/server.key")
  fi

  for _ in $(seq "$(port_attempts)"); do
    MY_PORT=$(next_port)
    setsid mariadbd --no-defaults "${user_opt[@]}" \
      --datadir="$MY_DIR/data" --tmpdir="$MY_DIR/tmp" \
      --socket="$MY_SOCK" --pid-file="$MY_DIR/mariadbd.pid" --log-error="$log" \
      --bind-address=127.0.0.1 --port="$MY_PORT" --skip-name-resolve \
      --init-file="$init" "${tls_opt[@]}" \
      --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
      </dev/null >>"$MY_DIR/mariadbd.out" 2>&1 &
    pid=$!
    echo "$pid" >"$STATE/mariadb.pid"
    result=0
    wait_ready "$pid" mariadb-admin --no-defaults --socket="$MY_SOCK" --user=root \
      --connect-timeout=2 ping || result=$?
    ((result == 0)) && break
    if ((result == 1)) && grep -q 'Address already in use' < <(tail -n 20 "$log"); then
      rm -f "$STATE/mariadb.pid"
      port_taken
      continue
    fi
    print_log_tail MariaDB "$log"
    ((result == 1)) && die "MariaDB exited while starting"
    die "MariaDB did not accept connections within ${READY_SECONDS}s"
  done
  ((result == 0)) || die "MariaDB found no free port in $PORT_ATTEMPTS attempts"
  rm -f "$init"

  # What the tests will do: the test user over TCP with its password, and
  # with TLS verified against the CA where the server offers it.
  local client=(mariadb --no-defaults --protocol=tcp --host=127.0.0.1
    --port="$MY_PORT" --user="$TEST_USER" --database="$TEST_DB" -N -B)
  MYSQL_PWD=$TEST_PASSWORD "${client[@]}" -e 'SELECT 1' >/dev/null ||
    die "MariaDB is up but $TEST_USER cannot log in over TCP"
  if [[ $tls == tls ]]; then
    local cipher
    cipher=$(MYSQL_PWD=$TEST_PASSWORD "${client[@]}" --ssl --ssl-ca="$TLS_DIR/ca.pem" \
      --ssl-verify-server-cert -e "SHOW SESSION STATUS LIKE 'Ssl_cipher'" | cut -f2) ||
      cipher=
    if [[ -z $cipher ]]; then
      print_log_tail MariaDB "$log"
      die "MariaDB is up but does not offer TLS with the test certificate"
    fi
  fi
  say "MariaDB ready on 127.0.0.1:$MY_PORT (pid $pid${tls:+, TLS})"
}

# ---------------------------------------------------------------- PostgreSQL

PG_DIR='' PG_PORT=''

# Starts PostgreSQL; with TLS=tls it offers TLS with the test certificate.
start_postgres() {
  local tls=$1 owner log pid result
  owner=$(server_user postgres)
  PG_DIR="$STATE/postgres"
  log="$PG_DIR/postgres.log"
  # The socket is PG_DIR/.s.PGSQL.<port>.
  check_socket_path "$PG_DIR/.s.PGSQL.65535"
  make_owned_dir "$owner" "$PG_DIR"
  [[ -x $PG_BIN/initdb ]] || die "$PG_BIN/initdb is missing (is postgresql-15 installed?)"

  if ! as_owner "$owner" "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
    --no-sync --no-instructions >"$PG_DIR/initdb.log" 2>&1; then
    print_log_tail initdb "$PG_DIR/initdb.log"
    die "PostgreSQL data directory could not be initialised"
  fi
  # In single-user mode, before the server listens: the test user exists as
  # soon as anyone can connect. One statement a line.
  as_owner "$owner" "$PG_BIN/postgres" --single -D "$PG_DIR/data" -F template1 \
    >"$PG_DIR/single.log" 2>&1 <<SQL || true
CREATE ROLE $TEST_USER LOGIN CREATEDB CREATEROLE PASSWORD $(pg_literal "$TEST_PASSWORD");
CREATE DATABASE $TEST_DB OWNER $TEST_USER;
GRANT SET ON PARAMETER log_statement TO $TEST_USER;
SQL
  if grep -qE '(ERROR|FATAL|PANIC):' "$PG_DIR/single.log"; then
    print_log_tail "postgres --single" "$PG_DIR/single.log"
    die "PostgreSQL's test user and database could not be created"
  fi
  as_owner "$owner" tee -a "$PG_DIR/data/postgresql.conf" >/dev/null <<CONF
# throwaway test server
listen_addresses = '127.0.0.1'
unix_socket_directories = $(quote_escaping "$PG_DIR")
fsync = off
synchronous_commit = off
full_page_writes = off
# A pass of 10000 migrations in one transaction holds a lock per table.
max_locks_per_transaction = 512
CONF
  if [[ $tls == tls ]]; then
    install_server_key "$owner" "$PG_DIR/server.key"
    as_owner "$owner" tee -a "$PG_DIR/data/postgresql.conf" >/dev/null <<CONF
ssl = on
ssl_cert_file = $(quote_escaping "$TLS_DIR/server.pem")
ssl_key_file = $(quote_escaping "$PG_DIR/server.key")
CONF
  fi

  for _ in $(seq "$(port_attempts)"); do
    PG_PORT=$(next_port)
    # pg_ctl detaches the server into its own session and waits until it
    # accepts connections; the last port line of the file wins.
    echo "port = $PG_PORT" | as_owner "$owner" tee -a "$PG_DIR/data/postgresql.conf" >/dev/null
    result=0
    as_owner "$owner" "$PG_BIN/pg_ctl" start -D "$PG_DIR/data" -l "$log" \
      -w -t "$READY_SECONDS" >>"$PG_DIR/pg_ctl.out" 2>&1 || result=$?
    pid=
    if [[ -f $PG_DIR/data/postmaster.pid ]]; then
      pid=$(head -n 1 "$PG_DIR/data/postmaster.pid" 2>/dev/null || true)
    fi
    if [[ $pid =~ ^[0-9]+$ ]] && is_our_process "$pid"; then
      echo "$pid" >"$STATE/postgres.pid"
    else
      pid=
    fi
    [[ $result -eq 0 && -n $pid ]] && break
    if [[ -z $pid ]] && grep -q 'Address already in use' < <(tail -n 20 "$log"); then
      port_taken
      continue
    fi
    print_log_tail PostgreSQL "$log"
    [[ -z $pid ]] && die "PostgreSQL exited while starting"
    die "PostgreSQL did not accept connections within ${READY_SECONDS}s"
  done
  [[ $result -eq 0 && -n $pid ]] || die "PostgreSQL found no free port in $PORT_ATTEMPTS attempts"

  # What the tests will do: the test user over TCP with its password, and
  # with TLS verified against the CA where the server offers it.
  local conninfo="host=127.0.0.1 port=$PG_PORT user=$TEST_USER dbname=$TEST_DB"
  PGPASSWORD=$TEST_PASSWORD psql -X -q -At "$conninfo sslmode=disable" \
    -c 'SELECT 1' >/dev/null ||
    die "PostgreSQL is up but $TEST_USER cannot log in over TCP"
  if [[ $tls == tls ]]; then
    local ssl
    ssl=$(PGPASSWORD=$TEST_PASSWORD psql -X -q -At \
      "$conninfo sslmode=verify-full sslrootcert=$TLS_DIR/ca.pem" \
      -c 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()') || ssl=
    [[ $ssl == t ]] ||
      die "PostgreSQL is up but does not offer TLS with the test certificate"
  fi
  say "PostgreSQL ready on 127.0.0.1:$PG_PORT (pid $pid${tls:+, TLS})"
}

# ---------------------------------------------------------------- env file

# Writes STATE_DIR/env for the servers named (MYSQL, PG), and the CA files
# when start made them.
write_env() {
  local tmp="$STATE/env.tmp" prefix var value
  : >"$tmp"
  chmod 600 "$tmp"
  for prefix in "$@"; do
    local port=$MY_PORT
    [[ $prefix == PG ]] && port=$PG_PORT
    for var in HOST PORT USER PASSWORD DB; do
      case $var in
        HOST) value=127.0.0.1 ;;
        PORT) value=$port ;;
        USER) value=$TEST_USER ;;
        PASSWORD) value=$TEST_PASSWORD ;;
        DB) value=$TEST_DB ;;
      esac
      echo "export QUILLFEN_TEST_${prefix}_${var}=$(shell_quote "$value")" >>"$tmp"
    done
    # Where the statements of a database with log_statement set are logged
    # (the test user may set it).
    if [[ $prefix == PG ]]; then
      echo "export QUILLFEN_TEST_PG_LOG=$(shell_quote "$PG_DIR/postgres.log")" >>"$tmp"
    fi
  done
  if [[ -n $TLS_DIR ]]; then
    echo "export QUILLFEN_TEST_TLS_CA=$(shell_quote "$TLS_DIR/ca.pem")" >>"$tmp"
    echo "export QUILLFEN_TEST_TLS_OTHER_CA=$(shell_quote "$TLS_DIR/other-ca.pem")" >>"$tmp"
  fi
  mv -f "$tmp" "$STATE/env"
}

# ---------------------------------------------------------------- commands

start_ok=0
on_start_exit() {
  if ((start_ok == 0)); then
    stop_servers
    echo "db_servers.sh: start failed; logs are kept in $STATE" >&2
  fi
}

# Makes STATE_DIR (missing or empty) ours and arms the clean-up on failure.
prepare_state() {
  if [[ -e $STATE ]]; then
    [[ -d $STATE ]] || die "$STATE exists and is not a directory"
    [[ -z $(ls -A "$STATE") ]] || die "$STATE is not empty; give a new or empty directory"
  fi
  mkdir -p "$STATE"
  STATE=$(cd "$STATE" && pwd -P)
  : >"$STATE/$MARKER"
  # The server users must be able to pass through it, not list it.
  chmod 711 "$STATE"
  trap on_start_exit EXIT
}

cmd_start() {
  prepare_state
  make_tls
  start_mariadb tls
  start_postgres tls
  rm -f "$TLS_DIR/server.key"
  write_env MYSQL PG
  start_ok=1
  say "connection settings in $STATE/env"
}

cmd_start_one() {
  local kind=$1 port=$2
  [[ $kind == postgres || $kind == mariadb ]] || usage
  if ! [[ $port =~ ^[0-9]{1,5}$ ]] || ((10#$port < 1 || 10#$port > 65535)); then
    die "port \"$port\" is no number from 1 to 65535"
  fi
  FIXED_PORT=$((10#$port))
  port_in_use "$FIXED_PORT" && die "port $FIXED_PORT on 127.0.0.1 is in use"
  prepare_state
  if [[ $kind == postgres ]]; then
    start_postgres ''
    write_env PG
  else
    start_mariadb ''
    write_env MYSQL
  fi
  start_ok=1
  say "connection settings in $STATE/env"
}

# Starts MariaDB again on its data directory and port (read from the env
# file), as start_mariadb left it.
restart_mariadb() {
  local owner log pid user_opt=() tls_opt=()
  owner=$(server_user mysql)
  MY_DIR="$STATE/mariadb"
  MY_SOCK="$MY_DIR/mariadbd.sock"
  log="$MY_DIR/mariadbd.log"
  MY_PORT=$(sed -n "s/^export QUILLFEN_TEST_MYSQL_PORT='\([0-9]*\)'$/\1/p" "$STATE/env")
  [[ -n $MY_PORT ]] || die "no MariaDB port in $STATE/env"
  ((EUID == 0)) && user_opt=(--user=mysql)
  if [[ -f $MY_DIR/server.key ]]; then
    tls_opt=(--ssl-cert="$STATE/tls/server.pem" --ssl-key="$MY_DIR/server.key")
  fi
  setsid mariadbd --no-defaults "${user_opt[@]}" \
    --datadir="$MY_DIR/data" --tmpdir="$MY_DIR/tmp" \
    --socket="$MY_SOCK" --pid-file="$MY_DIR/mariadbd.pid" --log-error="$log" \
    --bind-address=127.0.0.1 --port="$MY_PORT" --skip-name-resolve \
    "${tls_opt[@]}" --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
    </dev/null >>"$MY_DIR/mariadbd.out" 2>&1 &
  pid=$!
  echo "$pid" >"$STATE/mariadb.pid"
  if ! wait_ready "$pid" mariadb-admin --no-defaults --socket="$MY_SOCK" \
    --user=root --connect-timeout=2 ping; then
    print_log_tail MariaDB "$log"
    die "MariaDB did not come back on port $MY_PORT"
  fi
  say "MariaDB ready again on 127.0.0.1:$MY_PORT (pid $pid)"
}

# Starts PostgreSQL again on its data directory, whose configuration holds
# its port.
restart_postgres() {
  local owner pid
  owner=$(server_user postgres)
  PG_DIR="$STATE/postgres"
  if ! as_owner "$owner" "$PG_BIN/pg_ctl" start -D "$PG_DIR/data" \
    -l "$PG_DIR/postgres.log" -w -t "$READY_SECONDS" >>"$PG_DIR/pg_ctl.out" 2>&1; then
    print_log_tail PostgreSQL "$PG_DIR/postgres.log"
    die "PostgreSQL did not come back"
  fi
  pid=$(head -n 1 "$PG_DIR/data/postmaster.pid")
  echo "$pid" >"$STATE/postgres.pid"
  say "PostgreSQL ready again (pid $pid)"
}

cmd_restart() {
  [[ -d $STATE && -e $STATE/$MARKER ]] || die "$STATE was not made by db_servers.sh start"
  STATE=$(cd "$STATE" && pwd -P)
  stop_servers
  [[ -d $STATE/mariadb/data ]] && restart_mariadb
  [[ -d $STATE/postgres/data ]] && restart_postgres
  return 0
}

cmd_stop() {
  [[ -e $STATE ]] || return 0
  [[ -d $STATE ]] || die "$STATE is not a directory"
  STATE=$(cd "$STATE" && pwd -P)
  if [[ ! -e $STATE/$MARKER ]]; then
    # An empty directory is what mktemp gives before start ran.
    rmdir "$STATE" 2>/dev/null ||
      die "$STATE was not made by db_servers.sh start; not removing it"
    return 0
  fi
  stop_servers
  rm -rf -- "$STATE"
}

case ${1-} in
  start | stop | restart)
    [[ $# -eq 2 && -n $2 ]] || usage
    STATE=$2
    case $1 in
      start) cmd_start ;;
      stop) cmd_stop ;;
      restart) cmd_restart ;;
    esac
    ;;
  start-one)
    [[ $# -eq 4 && -n $3 ]] || usage
    STATE=$3
    cmd_start_one "$2" "$4"
    ;;
  *) usage ;;
esac
