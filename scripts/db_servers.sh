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

readonly SCRIPT_NAME=db_servers.sh
readonly MARKER=.quillfen-db-servers
readonly READY_SECONDS=60
# shellcheck source=SCRIPTDIR/lib/servers_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/servers_common.sh"

usage() {
  echo "usage: $0 start STATE_DIR | start-one postgres|mariadb STATE_DIR PORT | restart STATE_DIR | stop STATE_DIR" >&2
  exit 2
}

# Stops both servers, one after the other. A failed start stops them the
# same way: neither takes long to stop.
stop_servers() {
  # SIGINT is PostgreSQL's fast shutdown; SIGTERM would wait for clients.
  stop_servers_named "postgres:INT:$STATE/postgres/data/postmaster.pid"
  stop_servers_named "mariadb:TERM:$STATE/mariadb/mariadbd.pid"
}
stop_started_servers() { stop_servers; }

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
  if [[ -n $FIXED_PORT ]]; then
    echo "$FIXED_PORT"
  else
    pick_port
    echo "$PORT"
  fi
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

  local init="$MY_DIR/init.sql"
  write_mariadb_init "$owner" "$init"
  local tls_opt=()
  if [[ $tls == tls ]]; then
    install_server_key "$owner" "$MY_DIR/server.key"
    tls_opt=(--ssl-cert="$TLS_DIR/server.pem" --ssl-key="$MY_DIR/server.key")
  fi

  for _ in $(seq "$(port_attempts)"); do
    MY_PORT=$(next_port)
    # metadata_lock_info: the tests of lock waits read who holds a table's
    # metadata lock from it.
    setsid mariadbd --no-defaults "${user_opt[@]}" \
      --datadir="$MY_DIR/data" --tmpdir="$MY_DIR/tmp" \
      --socket="$MY_SOCK" --pid-file="$MY_DIR/mariadbd.pid" --log-error="$log" \
      --bind-address=127.0.0.1 --port="$MY_PORT" --skip-name-resolve \
      --init-file="$init" "${tls_opt[@]}" --plugin-load-add=metadata_lock_info \
      --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
      </dev/null >>"$MY_DIR/mariadbd.out" 2>&1 &
    pid=$!
    echo "$pid" >"$STATE/mariadb.pid"
    result=0
    wait_until "$pid" "$READY_SECONDS" mariadb-admin --no-defaults --socket="$MY_SOCK" \
      --user=root --connect-timeout=2 ping || result=$?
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

  pg_init_data "$owner" "$PG_DIR" PostgreSQL
  as_owner "$owner" tee -a "$PG_DIR/data/postgresql.conf" >/dev/null <<CONF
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
    "${tls_opt[@]}" --plugin-load-add=metadata_lock_info \
    --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 \
    </dev/null >>"$MY_DIR/mariadbd.out" 2>&1 &
  pid=$!
  echo "$pid" >"$STATE/mariadb.pid"
  if ! wait_until "$pid" "$READY_SECONDS" mariadb-admin --no-defaults \
    --socket="$MY_SOCK" --user=root --connect-timeout=2 ping; then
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
