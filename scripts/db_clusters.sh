#!/usr/bin/env bash
# Throwaway replicated servers for the tests: a three-node MariaDB Galera
# cluster and a PostgreSQL 15 primary with a streaming hot standby.
#
#   scripts/db_clusters.sh start STATE_DIR [galera|postgres]
#   scripts/db_clusters.sh check STATE_DIR
#   scripts/db_clusters.sh stop STATE_DIR
#
# start: STATE_DIR must be missing or empty. Starts both clusters, or only
#   the one named. Every server gets a fresh data directory under STATE_DIR
#   and listens on 127.0.0.1 only, on free ports, with its unix socket inside
#   STATE_DIR; no server offers TLS (scripts/db_servers.sh serves the TLS
#   tests). As in db_servers.sh, a user quillfen (password below) owns a
#   database quillfen_test, may create and drop databases and create logins
#   and grant them rights, and exists on every server before that server
#   accepts its first TCP connection.
#   Galera: node 1 is bootstrapped with --wsrep-new-cluster, nodes 2 and 3
#     join it and copy its data by rsync; each node has its own SQL port and
#     its own replication, incremental-transfer and state-transfer ports, all
#     on 127.0.0.1. start returns once every node reports Synced in a
#     cluster of 3 and the test user logs in to each over TCP.
#   PostgreSQL: the standby is a copy of the primary (pg_basebackup -R -X
#     stream, with a replication slot) that streams from it over TCP and
#     serves read-only queries. start returns once the primary shows the
#     standby streaming and a row written on the primary is read back on
#     the standby.
#   STATE_DIR/env then holds the export lines the tests read:
#     QUILLFEN_TEST_GALERA_HOST      127.0.0.1
#     QUILLFEN_TEST_GALERA_PORTS     the SQL ports of nodes 1,2,3, comma-separated
#     QUILLFEN_TEST_GALERA_USER, QUILLFEN_TEST_GALERA_PASSWORD, QUILLFEN_TEST_GALERA_DB
#     QUILLFEN_TEST_PG_CLUSTER_HOST  127.0.0.1
#     QUILLFEN_TEST_PG_PRIMARY_PORT  the primary's port (reads and writes)
#     QUILLFEN_TEST_PG_STANDBY_PORT  the standby's port (reads only)
#     QUILLFEN_TEST_PG_CLUSTER_USER, QUILLFEN_TEST_PG_CLUSTER_PASSWORD, QUILLFEN_TEST_PG_CLUSTER_DB
#   None of these names is one of db_servers.sh's, so both env files may be
#   sourced together. start prints how long each cluster took. If a server
#   does not come up, the script prints its log tail (and the donor's, for a
#   joining node), ends what it had started and exits 1; STATE_DIR is kept
#   so the logs can be read.
# check: a smoke test of a started STATE_DIR, over TCP as the test user:
#   every Galera node reports wsrep_local_state_comment Synced and
#   wsrep_cluster_size 3, and a table created on node 1 (with a row) is seen
#   on node 3; the standby reports pg_is_in_recovery() true, refuses a
#   write, and sees a row inserted on the primary. Works in a database of
#   its own that it drops again. Exits 1 on the first failure.
# stop: ends only the server processes start left in STATE_DIR (the PIDs it
#   recorded, or the servers' own pid files there; the state-transfer
#   helpers a Galera node started; an rsync daemon a joining node left
#   behind), checking each PID still belongs to a process under STATE_DIR;
#   waits for them; removes STATE_DIR. A Galera node that is not Synced
#   (SIGTERM does not cut its state transfer short), and every node when
#   start failed, is killed rather than stopped. About a second. A missing
#   STATE_DIR is not an error, so stop is safe to run from an EXIT trap
#   whatever start did.
#
# As root the servers run as the mysql and postgres users (PostgreSQL
# refuses to run as root; a Galera node that runs as root cannot receive its
# data by rsync); otherwise as the invoking user. Needs galera-4, rsync and
# iproute2 (ss) besides the servers: scripts/install_deps.sh installs them.
set -Eeuo pipefail
# A command that fails where the script checks nothing says where.
trap 'echo "db_clusters.sh: line $LINENO: $BASH_COMMAND failed" >&2' ERR

readonly SCRIPT_NAME=db_clusters.sh
readonly GALERA_PROVIDER=/usr/lib/galera/libgalera_smm.so
readonly PG_REPL_USER=quillfen_replication
readonly PG_REPL_PASSWORD='repl-pw-1'
readonly PG_SLOT=quillfen_standby
readonly CHECK_DB=quillfen_cluster_check
readonly MARKER=.quillfen-db-clusters
readonly READY_SECONDS=90
readonly REPLICATION_SECONDS=30
readonly NODES=(1 2 3)
# shellcheck source=SCRIPTDIR/lib/servers_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/servers_common.sh"

usage() {
  echo "usage: $0 start STATE_DIR [galera|postgres] | check STATE_DIR | stop STATE_DIR" >&2
  exit 2
}

# Seconds since START (an EPOCHREALTIME value), with one decimal.
elapsed() {
  local now=$EPOCHREALTIME
  awk -v a="$1" -v b="$now" 'BEGIN { printf "%.1f", b - a }'
}

# ---------------------------------------------------------------- processes

# The PIDs of PID's descendants.
descendants() {
  local child children
  children=$(ps -o pid= --ppid "$1" 2>/dev/null) || return 0
  for child in $children; do
    echo "$child"
    descendants "$child"
  done
}

# Ends those of the given PIDs that are still processes of ours: SIGTERM,
# then SIGKILL after 5 seconds.
end_processes() {
  local pid live=() deadline=$((SECONDS + 5))
  for pid in "$@"; do
    if is_our_process "$pid"; then
      kill -TERM "$pid" 2>/dev/null || true
      live+=("$pid")
    fi
  done
  for pid in "${live[@]}"; do
    while is_our_process "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
    if is_our_process "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
}

# With "kill", as when start fails, every Galera node is killed: a node
# that leaves the group politely waits seconds for the others, and what a
# failed start leaves is not worth that.
stop_all() {
  local how=${1-}
  # SIGINT is PostgreSQL's fast shutdown; SIGTERM would wait for clients.
  # The standby goes first, so the primary need not wait for its sender.
  stop_servers_named "pg-standby:INT:$STATE/postgres/standby/data/postmaster.pid"
  stop_servers_named "pg-primary:INT:$STATE/postgres/primary/data/postmaster.pid"
  # A node that is not Synced may be waiting for its state transfer, which
  # SIGTERM does not cut short (nor ever ends, once its donor has stopped):
  # such a node is killed, and so are the transfer's helpers it started,
  # collected before it goes.
  # The others leave one at a time, node 1 last: nodes that leave together
  # may each wait seconds for the group to settle.
  local n pid signal entries=() helpers=()
  for n in 3 2 1; do
    signal=TERM
    pid=$(server_pid "galera-node$n" "$STATE/galera/node$n/mariadbd.pid")
    if [[ -n $pid ]]; then
      mapfile -t -O "${#helpers[@]}" helpers < <(descendants "$pid")
      if [[ $how == kill ]] || ! galera_node_synced "$n" 2>/dev/null; then signal=KILL; fi
    fi
    stop_servers_named "galera-node$n:$signal:$STATE/galera/node$n/mariadbd.pid"
  done
  end_processes "${helpers[@]}"
  # A joiner that died during its state transfer may leave the rsync daemon
  # it had started; its pid file is in the node's data directory.
  entries=()
  for n in "${NODES[@]}"; do
    entries+=("galera-rsync$n:TERM:$STATE/galera/node$n/data/rsync_sst.pid")
  done
  stop_servers_named "${entries[@]}"
}

# ---------------------------------------------------------------- ports

# True when the last lines of LOG say a port was taken.
port_was_taken() {
  tail -n 60 "$1" 2>/dev/null | grep -qE 'Address already in use|has been taken'
}

# ---------------------------------------------------------------- helpers

# A Galera node's log is long and its cause of failure is often far above
# its last lines: its error lines first, then its tail.
# The tail has LINES lines (default 30).
print_galera_log() {
  local name=$1 log=$2 errors line
  errors=$(grep -E '\[(ERROR|FATAL)\]|WSREP-SST.*(ERROR|FATAL)' "$log" 2>/dev/null | tail -n 20) || true
  if [[ -n $errors ]]; then
    echo "db_clusters.sh: errors in $name's log $log:" >&2
    while IFS= read -r line; do echo "    $line" >&2; done <<<"$errors"
  fi
  print_log_tail "$name" "$log" "${3:-30}"
}

need_command() {
  command -v "$1" >/dev/null || die "$1 is missing (is $2 installed? scripts/install_deps.sh installs it)"
}

# ---------------------------------------------------------------- Galera

# Per node (index 1..3): its SQL, group-communication, incremental-transfer
# and state-transfer ports.
declare -A G_SQL G_GCOMM G_IST G_SST

galera_node_dir() { echo "$STATE/galera/node$1"; }

# Root over the node's unix socket, for the script's own queries.
galera_root() {
  local n=$1
  shift
  timeout 10 mariadb --no-defaults --socket="$(galera_node_dir "$n")/mariadbd.sock" --user=root \
    --connect-timeout=2 -N -B "$@"
}

# The test user over TCP to the node on PORT, as the tests connect.
galera_tcp() {
  local port=$1
  shift
  MYSQL_PWD=$TEST_PASSWORD mariadb --no-defaults --protocol=tcp --host=127.0.0.1 \
    --port="$port" --user="$TEST_USER" --connect-timeout=5 -N -B "$@"
}

galera_status() {
  galera_root "$1" -e "SHOW GLOBAL STATUS LIKE '$2'" | cut -f2
}

galera_node_synced() {
  [[ $(galera_status "$1" wsrep_local_state_comment) == Synced ]]
}

galera_pick_ports() {
  local n=$1
  pick_port && G_SQL[$n]=$PORT
  pick_port && G_GCOMM[$n]=$PORT
  pick_port && G_IST[$n]=$PORT
  pick_port && G_SST[$n]=$PORT
}

# Writes node N's option file with its current ports. Node 1 gets the init
# file that makes the test user; the others receive it, with all data, in
# their state transfer.
galera_write_config() {
  local n=$1 owner=$2 dir address='' m
  dir=$(galera_node_dir "$n")
  for m in "${NODES[@]}"; do address+="${address:+,}127.0.0.1:${G_GCOMM[$m]}"; done
  {
    echo "[mysqld]"
    if ((EUID == 0)); then echo "user = mysql"; fi
    cat <<CNF
datadir = $dir/data
tmpdir = $dir/tmp
socket = $dir/mariadbd.sock
pid-file = $dir/mariadbd.pid
log-error = $dir/mariadbd.log
bind-address = 127.0.0.1
port = ${G_SQL[$n]}
skip-name-resolve
innodb_flush_log_at_trx_commit = 0
innodb_doublewrite = 0
innodb_log_file_size = 16M
innodb_buffer_pool_size = 64M
binlog_format = ROW
default_storage_engine = InnoDB
innodb_autoinc_lock_mode = 2
plugin_load_add = metadata_lock_info
wsrep_on = ON
wsrep_provider = $GALERA_PROVIDER
wsrep_cluster_name = quillfen_test
wsrep_cluster_address = gcomm://$address
wsrep_node_name = node$n
wsrep_node_address = 127.0.0.1
wsrep_node_incoming_address = 127.0.0.1:${G_SQL[$n]}
wsrep_provider_options = "gmcast.listen_addr=tcp://127.0.0.1:${G_GCOMM[$n]};ist.recv_addr=127.0.0.1:${G_IST[$n]};gcache.size=16M;evs.join_retrans_period=PT0.2S"
wsrep_sst_method = rsync
wsrep_sst_receive_address = 127.0.0.1:${G_SST[$n]}
CNF
    if ((n == 1)); then echo "init-file = $dir/init.sql"; fi
  } | as_owner "$owner" tee "$dir/my.cnf" >/dev/null
}

# Node 1's data directory and the init file with the test user. The
# joiners' data directories stay empty until their state transfer.
galera_init_node1() {
  local owner=$1 dir
  dir=$(galera_node_dir 1)
  local user_opt=()
  ((EUID == 0)) && user_opt=(--user=mysql)
  if ! mariadb-install-db --no-defaults --datadir="$dir/data" "${user_opt[@]}" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
    --innodb-log-file-size=16M >"$dir/install.log" 2>&1; then
    print_log_tail "mariadb-install-db" "$dir/install.log"
    die "Galera node 1's data directory could not be initialised"
  fi
  write_mariadb_init "$owner" "$dir/init.sql"
}

# Starts node N (node 1 bootstrapping a new cluster) and waits until it is
# Synced, retrying on new ports when one was taken.
galera_start_node() {
  local n=$1 owner=$2 dir log pid result t0=$EPOCHREALTIME
  dir=$(galera_node_dir "$n")
  log="$dir/mariadbd.log"
  local bootstrap=()
  ((n == 1)) && bootstrap=(--wsrep-new-cluster)
  for attempt in $(seq "$PORT_ATTEMPTS"); do
    ((attempt == 1)) || galera_pick_ports "$n"
    galera_write_config "$n" "$owner"
    # The first option must be --defaults-file; the state-transfer script
    # reads the same file.
    setsid mariadbd --defaults-file="$dir/my.cnf" "${bootstrap[@]}" \
      </dev/null >>"$dir/mariadbd.out" 2>&1 &
    pid=$!
    # Its end, however it comes, is seen by polling; bash need not report it.
    disown "$pid"
    echo "$pid" >"$STATE/galera-node$n.pid"
    result=0
    wait_until "$pid" "$READY_SECONDS" galera_node_synced "$n" || result=$?
    ((result == 0)) && break
    if ((result == 1)) && port_was_taken "$log"; then
      rm -f "$STATE/galera-node$n.pid"
      # What a failed joiner received is not to be trusted; start afresh.
      if ((n > 1)); then
        as_owner "$owner" find "$dir/data" -mindepth 1 -delete
      fi
      continue
    fi
    print_galera_log "Galera node $n" "$log"
    if ((n > 1)); then print_galera_log "Galera node 1 (the donor)" "$(galera_node_dir 1)/mariadbd.log" 10; fi
    ((result == 1)) && die "Galera node $n exited while starting"
    die "Galera node $n did not report Synced within ${READY_SECONDS}s (state: $(galera_status "$n" wsrep_local_state_comment 2>/dev/null || echo unknown))"
  done
  ((result == 0)) || die "Galera node $n found no free ports in $PORT_ATTEMPTS attempts"
  say "Galera node $n Synced on 127.0.0.1:${G_SQL[$n]} (pid $pid) in $(elapsed "$t0")s"
}

start_galera() {
  local owner n t0=$EPOCHREALTIME size
  need_command mariadbd mariadb-server
  need_command rsync rsync
  need_command ss iproute2
  [[ -f $GALERA_PROVIDER ]] || die "$GALERA_PROVIDER is missing (is galera-4 installed? scripts/install_deps.sh installs it)"
  owner=$(server_user mysql)
  make_owned_dir "$owner" "$STATE/galera"
  for n in "${NODES[@]}"; do
    local dir
    dir=$(galera_node_dir "$n")
    check_socket_path "$dir/mariadbd.sock"
    make_owned_dir "$owner" "$dir"
    as_owner "$owner" mkdir "$dir/data" "$dir/tmp"
    galera_pick_ports "$n"
  done
  galera_init_node1 "$owner"
  # One joiner at a time: a second one would wait for a donor anyway.
  for n in "${NODES[@]}"; do galera_start_node "$n" "$owner"; done
  rm -f "$(galera_node_dir 1)/init.sql"

  for n in "${NODES[@]}"; do
    size=$(galera_status "$n" wsrep_cluster_size)
    [[ $size == 3 ]] || die "Galera node $n reports a cluster of ${size:-?} nodes, not 3"
    galera_tcp "${G_SQL[$n]}" --database="$TEST_DB" -e 'SELECT 1' >/dev/null ||
      die "Galera node $n is up but $TEST_USER cannot log in over TCP"
  done
  say "Galera cluster of 3 ready (ports ${G_SQL[1]},${G_SQL[2]},${G_SQL[3]}) in $(elapsed "$t0")s"
}

# ---------------------------------------------------------------- PostgreSQL

PG_PRIMARY_PORT='' PG_STANDBY_PORT=''

pg_dir() { echo "$STATE/postgres/$1"; }

# psql as the postgres superuser over the unix socket of instance NAME.
pg_super() {
  local name=$1 port=$2
  shift 2
  psql -X -q -At -h "$(pg_dir "$name")" -p "$port" -U postgres "$@"
}

# psql as the test user over TCP to PORT, as the tests connect.
pg_tcp() {
  local port=$1 db=$2
  shift 2
  PGPASSWORD=$TEST_PASSWORD PGOPTIONS='-c client_min_messages=warning' \
    psql -X -q -At -v ON_ERROR_STOP=1 \
    "host=127.0.0.1 port=$port user=$TEST_USER dbname=$db sslmode=disable connect_timeout=5" "$@"
}

# Starts instance NAME on a free port (appended to its postgresql.conf) and
# waits until it accepts connections. Sets PORT to its port.
pg_start_instance() {
  local name=$1 owner=$2 dir log pid result
  dir=$(pg_dir "$name")
  log="$dir/postgres.log"
  for _ in $(seq "$PORT_ATTEMPTS"); do
    pick_port
    # pg_ctl detaches the server into its own session and waits until it
    # accepts connections (a standby: read-only ones); the last port line of
    # the file wins.
    echo "port = $PORT" | as_owner "$owner" tee -a "$dir/data/postgresql.conf" >/dev/null
    result=0
    as_owner "$owner" "$PG_BIN/pg_ctl" start -D "$dir/data" -l "$log" \
      -w -t "$READY_SECONDS" >>"$dir/pg_ctl.out" 2>&1 || result=$?
    pid=
    if [[ -f $dir/data/postmaster.pid ]]; then
      pid=$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null || true)
    fi
    if [[ $pid =~ ^[0-9]+$ ]] && is_our_process "$pid"; then
      echo "$pid" >"$STATE/pg-$name.pid"
    else
      pid=
    fi
    [[ $result -eq 0 && -n $pid ]] && break
    if [[ -z $pid ]] && port_was_taken "$log"; then continue; fi
    print_log_tail "PostgreSQL $name" "$log"
    [[ -z $pid ]] && die "PostgreSQL $name exited while starting"
    die "PostgreSQL $name did not accept connections within ${READY_SECONDS}s"
  done
  [[ $result -eq 0 && -n $pid ]] || die "PostgreSQL $name found no free port in $PORT_ATTEMPTS attempts"
  PG_PID=$pid
}

pg_init_primary() {
  local owner=$1 dir
  dir=$(pg_dir primary)
  # initdb's pg_hba.conf lets users with the replication attribute stream
  # from 127.0.0.1 with a password.
  pg_init_data "$owner" "$dir" "PostgreSQL primary's" \
    "CREATE ROLE $PG_REPL_USER LOGIN REPLICATION PASSWORD $(pg_literal "$PG_REPL_PASSWORD");"
  as_owner "$owner" tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
wal_level = replica
max_wal_senders = 4
max_replication_slots = 4
hot_standby = on
CONF
}

# Copies the running primary into the standby's data directory: its
# postgresql.auto.conf and standby.signal then name the primary and the slot.
pg_clone_standby() {
  local owner=$1 dir
  dir=$(pg_dir standby)
  if ! as_owner "$owner" env PGPASSWORD="$PG_REPL_PASSWORD" "$PG_BIN/pg_basebackup" \
    -D "$dir/data" -R -X stream -C -S "$PG_SLOT" -c fast --no-sync \
    -d "host=127.0.0.1 port=$PG_PRIMARY_PORT user=$PG_REPL_USER sslmode=disable application_name=standby" \
    >"$dir/basebackup.log" 2>&1; then
    print_log_tail pg_basebackup "$dir/basebackup.log"
    die "the PostgreSQL standby could not be copied from the primary"
  fi
  # The copy has the primary's settings; the later lines win.
  as_owner "$owner" tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
# the standby
unix_socket_directories = $(quote_escaping "$dir")
CONF
}

pg_standby_streaming() {
  [[ $(pg_super primary "$PG_PRIMARY_PORT" -d postgres -c \
    "SELECT r.state FROM pg_stat_replication r JOIN pg_replication_slots s
       ON s.active_pid = r.pid WHERE s.slot_name = '$PG_SLOT'") == streaming ]]
}

pg_standby_sees() {
  [[ $(pg_super standby "$PG_STANDBY_PORT" -d postgres -c \
    "SELECT count(*) FROM replication_probe WHERE token = '$1'") == 1 ]]
}

start_postgres() {
  local owner t0=$EPOCHREALTIME t1 token result
  need_command psql postgresql-client
  owner=$(server_user postgres)
  make_owned_dir "$owner" "$STATE/postgres"
  for name in primary standby; do
    check_socket_path "$(pg_dir "$name")/.s.PGSQL.65535"
    make_owned_dir "$owner" "$(pg_dir "$name")"
  done

  pg_init_primary "$owner"
  pg_start_instance primary "$owner"
  PG_PRIMARY_PORT=$PORT
  say "PostgreSQL primary ready on 127.0.0.1:$PG_PRIMARY_PORT (pid $PG_PID) in $(elapsed "$t0")s"

  t1=$EPOCHREALTIME
  pg_clone_standby "$owner"
  pg_start_instance standby "$owner"
  PG_STANDBY_PORT=$PORT
  [[ $(pg_super standby "$PG_STANDBY_PORT" -d postgres -c 'SELECT pg_is_in_recovery()') == t ]] ||
    die "the PostgreSQL standby is not in recovery"
  result=0
  wait_until "$PG_PID" "$REPLICATION_SECONDS" pg_standby_streaming || result=$?
  if ((result != 0)); then
    print_log_tail "PostgreSQL standby" "$(pg_dir standby)/postgres.log"
    print_log_tail "PostgreSQL primary" "$(pg_dir primary)/postgres.log"
    die "the PostgreSQL standby does not stream from the primary (within ${REPLICATION_SECONDS}s)"
  fi
  # A row in the postgres database, apart from the tests' own.
  token="start-$$-$RANDOM"
  pg_super primary "$PG_PRIMARY_PORT" -d postgres -v ON_ERROR_STOP=1 -c \
    "CREATE TABLE replication_probe (token text); INSERT INTO replication_probe VALUES ('$token')" ||
    die "could not write to the PostgreSQL primary"
  result=0
  wait_until "$PG_PID" "$REPLICATION_SECONDS" pg_standby_sees "$token" || result=$?
  if ((result != 0)); then
    print_log_tail "PostgreSQL standby" "$(pg_dir standby)/postgres.log"
    die "a row written on the PostgreSQL primary did not reach the standby within ${REPLICATION_SECONDS}s"
  fi
  local port
  for port in "$PG_PRIMARY_PORT" "$PG_STANDBY_PORT"; do
    pg_tcp "$port" "$TEST_DB" -c 'SELECT 1' >/dev/null ||
      die "PostgreSQL on port $port is up but $TEST_USER cannot log in over TCP"
  done
  say "PostgreSQL standby streaming on 127.0.0.1:$PG_STANDBY_PORT (pid $PG_PID) in $(elapsed "$t1")s"
  say "PostgreSQL primary and standby ready in $(elapsed "$t0")s"
}

# ---------------------------------------------------------------- env file

write_env() {
  local tmp="$STATE/env.tmp" kind
  : >"$tmp"
  chmod 600 "$tmp"
  env_line() { echo "export $1=$(shell_quote "$2")" >>"$tmp"; }
  for kind in "$@"; do
    case $kind in
      galera)
        env_line QUILLFEN_TEST_GALERA_HOST 127.0.0.1
        env_line QUILLFEN_TEST_GALERA_PORTS "${G_SQL[1]},${G_SQL[2]},${G_SQL[3]}"
        env_line QUILLFEN_TEST_GALERA_USER "$TEST_USER"
        env_line QUILLFEN_TEST_GALERA_PASSWORD "$TEST_PASSWORD"
        env_line QUILLFEN_TEST_GALERA_DB "$TEST_DB"
        ;;
      postgres)
        env_line QUILLFEN_TEST_PG_CLUSTER_HOST 127.0.0.1
        env_line QUILLFEN_TEST_PG_PRIMARY_PORT "$PG_PRIMARY_PORT"
        env_line QUILLFEN_TEST_PG_STANDBY_PORT "$PG_STANDBY_PORT"
        env_line QUILLFEN_TEST_PG_CLUSTER_USER "$TEST_USER"
        env_line QUILLFEN_TEST_PG_CLUSTER_PASSWORD "$TEST_PASSWORD"
        env_line QUILLFEN_TEST_PG_CLUSTER_DB "$TEST_DB"
        ;;
    esac
  done
  mv -f "$tmp" "$STATE/env"
}

# ---------------------------------------------------------------- check

check_fail() { echo "db_clusters.sh: check: $*" >&2; exit 1; }

check_galera() {
  local ports port n=0 state size seen
  IFS=, read -r -a ports <<<"$QUILLFEN_TEST_GALERA_PORTS"
  ((${#ports[@]} == 3)) || check_fail "QUILLFEN_TEST_GALERA_PORTS names ${#ports[@]} ports, not 3"
  for port in "${ports[@]}"; do
    n=$((n + 1))
    state=$(galera_tcp "$port" -e "SHOW GLOBAL STATUS LIKE 'wsrep_local_state_comment'" | cut -f2) ||
      check_fail "Galera node $n (port $port): $TEST_USER cannot query it over TCP"
    size=$(galera_tcp "$port" -e "SHOW GLOBAL STATUS LIKE 'wsrep_cluster_size'" | cut -f2)
    [[ $state == Synced ]] || check_fail "Galera node $n (port $port) is ${state:-in no state}, not Synced"
    [[ $size == 3 ]] || check_fail "Galera node $n (port $port) sees a cluster of ${size:-?}, not 3"
    say "check: Galera node $n (port $port) Synced, cluster size 3"
  done
  galera_tcp "${ports[0]}" -e "DROP DATABASE IF EXISTS $CHECK_DB; CREATE DATABASE $CHECK_DB;
    CREATE TABLE $CHECK_DB.probe (id INT PRIMARY KEY, note VARCHAR(20));
    INSERT INTO $CHECK_DB.probe VALUES (1, 'from node 1')" ||
    check_fail "could not create a table on Galera node 1"
  # wsrep_sync_wait makes node 3 apply everything the cluster committed
  # before it reads.
  seen=$(galera_tcp "${ports[2]}" -e "SET SESSION wsrep_sync_wait = 1;
    SELECT note FROM $CHECK_DB.probe WHERE id = 1") ||
    check_fail "Galera node 3 does not see the table created on node 1"
  [[ $seen == 'from node 1' ]] || check_fail "Galera node 3 does not see the row written on node 1"
  galera_tcp "${ports[0]}" -e "DROP DATABASE $CHECK_DB" || check_fail "could not drop $CHECK_DB on node 1"
  say "check: a table created on Galera node 1 is seen on node 3"
}

pg_check_sees() {
  [[ $(pg_tcp "$QUILLFEN_TEST_PG_STANDBY_PORT" "$CHECK_DB" -c \
    "SELECT note FROM probe WHERE id = 1" 2>/dev/null) == 'from the primary' ]]
}

check_postgres() {
  local primary=$QUILLFEN_TEST_PG_PRIMARY_PORT standby=$QUILLFEN_TEST_PG_STANDBY_PORT out
  out=$(pg_tcp "$standby" "$TEST_DB" -c 'SELECT pg_is_in_recovery()') ||
    check_fail "the PostgreSQL standby (port $standby) cannot be queried over TCP"
  [[ $out == t ]] || check_fail "the PostgreSQL standby (port $standby) is not in recovery"
  out=$(pg_tcp "$primary" "$TEST_DB" -c 'SELECT pg_is_in_recovery()') ||
    check_fail "the PostgreSQL primary (port $primary) cannot be queried over TCP"
  [[ $out == f ]] || check_fail "the PostgreSQL primary (port $primary) is in recovery"
  if out=$(pg_tcp "$standby" "$TEST_DB" -c 'CREATE TABLE refused (id int)' 2>&1); then
    check_fail "the PostgreSQL standby took a write"
  fi
  [[ $out == *read-only* ]] || check_fail "the PostgreSQL standby refused a write for another reason: $out"
  say "check: PostgreSQL standby (port $standby) in recovery, refuses writes"
  if ! pg_tcp "$primary" postgres -c "DROP DATABASE IF EXISTS $CHECK_DB" -c "CREATE DATABASE $CHECK_DB" ||
    ! pg_tcp "$primary" "$CHECK_DB" -c \
      "CREATE TABLE probe (id int PRIMARY KEY, note text); INSERT INTO probe VALUES (1, 'from the primary')"; then
    check_fail "could not write on the PostgreSQL primary"
  fi
  wait_until '' "$REPLICATION_SECONDS" pg_check_sees ||
    check_fail "the PostgreSQL standby does not see a row inserted on the primary within ${REPLICATION_SECONDS}s"
  pg_tcp "$primary" postgres -c "DROP DATABASE $CHECK_DB" || check_fail "could not drop $CHECK_DB"
  say "check: a row inserted on the PostgreSQL primary is seen on the standby"
}

cmd_check() {
  [[ -f $STATE/env ]] || die "$STATE/env is missing: was $STATE started?"
  # shellcheck source=/dev/null
  source "$STATE/env"
  local checked=0
  if [[ -n ${QUILLFEN_TEST_GALERA_PORTS-} ]]; then check_galera; checked=1; fi
  if [[ -n ${QUILLFEN_TEST_PG_PRIMARY_PORT-} ]]; then check_postgres; checked=1; fi
  ((checked)) || die "$STATE/env names no cluster"
  say "check: all passed"
}

# ---------------------------------------------------------------- commands

stop_started_servers() { stop_all "$@"; }

cmd_start() {
  local kinds=("$@") kind t0=$EPOCHREALTIME
  ((${#kinds[@]})) || kinds=(galera postgres)
  prepare_state
  # So that an interrupted start, too, ends what it had started.
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  for kind in "${kinds[@]}"; do
    case $kind in
      galera) start_galera ;;
      postgres) start_postgres ;;
    esac
  done
  write_env "${kinds[@]}"
  start_ok=1
  say "all started in $(elapsed "$t0")s; connection settings in $STATE/env"
}

case ${1-} in
  start)
    [[ $# -ge 2 && $# -le 3 && -n $2 ]] || usage
    STATE=$2
    if [[ $# -eq 3 ]]; then
      [[ $3 == galera || $3 == postgres ]] || usage
      cmd_start "$3"
    else
      cmd_start
    fi
    ;;
  check | stop)
    [[ $# -eq 2 && -n $2 ]] || usage
    STATE=$2
    if [[ $1 == check ]]; then cmd_check; else cmd_stop; fi
    ;;
  *) usage ;;
esac
