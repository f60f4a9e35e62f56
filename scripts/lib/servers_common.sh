# shellcheck shell=bash disable=SC2034  # its variables are for the scripts that source it
# What scripts/db_servers.sh and scripts/db_clusters.sh share: the test
# user, quoting, recognising and stopping the processes of a state
# directory, free ports, running as the servers' owner, logs, and making and
# removing a state directory. Sourced, never run.
#
# The sourcing script sets, before sourcing:
#   SCRIPT_NAME   its own name, the prefix of every message
#   MARKER        the file that marks a state directory as its own
# and, before calling what uses them:
#   STATE         the state directory (made absolute by prepare_state and
#                 cmd_stop)
#   stop_started_servers [kill]
#                 a function that stops every server of STATE; "kill" when a
#                 start failed, where nothing need be stopped politely
# It may also set start_ok=1 once a start succeeded.

readonly PG_BIN=/usr/lib/postgresql/15/bin
# The user, password and database the servers of both scripts offer.
readonly TEST_USER=quillfen
# Holds @ / and : on purpose, so the tests show credentials are passed safely.
readonly TEST_PASSWORD='qf@pw/1:x'
readonly TEST_DB=quillfen_test
readonly STOP_SECONDS=60
readonly PORT_ATTEMPTS=5

say() { echo "$SCRIPT_NAME: $*"; }
die() { echo "$SCRIPT_NAME: $*" >&2; exit 1; }

# Single-quotes a word for a shell (for the env file).
shell_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# A single-quoted literal for MariaDB SQL or a PostgreSQL or MariaDB option
# file, where a backslash escapes.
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

# Stops servers given as NAME:SIGNAL:OWN_PID_FILE words: signals them all
# first, so that they shut down side by side, then waits for each; one that
# has not stopped in STOP_SECONDS is killed.
stop_servers_named() {
  local entry name signal own pid deadline
  local names=() pids=()
  for entry in "$@"; do
    IFS=: read -r name signal own <<<"$entry"
    pid=$(server_pid "$name" "$own")
    if [[ -n $pid ]]; then
      kill "-$signal" "$pid" 2>/dev/null || true
      names+=("$name") pids+=("$pid")
    fi
  done
  deadline=$((SECONDS + STOP_SECONDS))
  for i in "${!pids[@]}"; do
    pid=${pids[i]}
    while is_our_process "$pid" && ((SECONDS < deadline)); do sleep 0.1; done
    if is_our_process "$pid"; then
      echo "$SCRIPT_NAME: ${names[i]} (pid $pid) did not stop in ${STOP_SECONDS}s; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
      local kill_deadline=$((SECONDS + 10))
      while is_our_process "$pid" && ((SECONDS < kill_deadline)); do sleep 0.1; done
    fi
  done
  for entry in "$@"; do rm -f "$STATE/${entry%%:*}.pid"; done
}

# ---------------------------------------------------------------- ports

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# Every port this start has handed out, so that no two servers get the same.
CHOSEN_PORTS=' '

# A port that nothing listens on and that this start has not handed out
# yet, below the ephemeral range when there is room there, so outgoing
# connections do not take it between probe and bind. Another start running
# at once may still pick the same port; the loser sees the bind fail and
# tries another. Sets PORT (a subshell would lose CHOSEN_PORTS).
PORT=''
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
    if [[ $CHOSEN_PORTS != *" $p "* ]] && ! port_in_use "$p"; then
      CHOSEN_PORTS+="$p "
      PORT=$p
      return 0
    fi
  done
  die "found no free port in $min-$max"
}

# ---------------------------------------------------------------- owners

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

# ---------------------------------------------------------------- servers

# The last LINES lines (default 30) of LOG, on stderr.
print_log_tail() {
  local name=$1 log=$2
  echo "$SCRIPT_NAME: last lines of $name's log $log:" >&2
  if [[ -f $log ]]; then tail -n "${3:-30}" "$log" | sed 's/^/    /' >&2; else echo "    (no log)" >&2; fi
}

# Waits up to SECONDS until "$@" succeeds. Returns 1 when PID exits first
# (PID may be empty: then only the time counts), 2 on timeout.
wait_until() {
  local pid=$1 deadline=$((SECONDS + $2))
  shift 2
  until "$@" >/dev/null 2>&1; do
    [[ -z $pid ]] || is_our_process "$pid" || return 1
    ((SECONDS < deadline)) || return 2
    sleep 0.1
  done
}

check_socket_path() {
  # sun_path holds 108 bytes including the terminating NUL.
  ((${#1} <= 107)) || die "socket path $1 is too long for a unix socket; choose a shorter STATE_DIR"
}

# Writes FILE, readable by OWNER only: the statements a new MariaDB server
# runs before it answers its first connection, so the test user exists as
# soon as anyone can connect. Repeatable, for a second attempt on another
# port.
write_mariadb_init() {
  local owner=$1 file=$2 pw
  pw=$(quote_escaping "$TEST_PASSWORD")
  (umask 077 && as_owner "$owner" tee "$file" >/dev/null) <<SQL
DELETE FROM mysql.global_priv WHERE User = '';
FLUSH PRIVILEGES;
CREATE USER IF NOT EXISTS '$TEST_USER'@'127.0.0.1' IDENTIFIED BY $pw;
CREATE USER IF NOT EXISTS '$TEST_USER'@'localhost' IDENTIFIED BY $pw;
GRANT ALL PRIVILEGES ON *.* TO '$TEST_USER'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$TEST_USER'@'localhost' WITH GRANT OPTION;
CREATE DATABASE IF NOT EXISTS $TEST_DB;
SQL
}

# Makes DIR/data a new PostgreSQL data directory for OWNER, with the test
# user and database, made in single-user mode before the server listens so
# that they exist as soon as anyone can connect, and the settings of a
# throwaway server on 127.0.0.1 with its unix socket in DIR (more may be
# appended to DIR/data/postgresql.conf). LABEL names the server in the
# error when initdb fails; further arguments are statements run after the
# test user's, one a line.
pg_init_data() {
  local owner=$1 dir=$2 label=$3 statement
  shift 3
  [[ -x $PG_BIN/initdb ]] || die "$PG_BIN/initdb is missing (is postgresql-15 installed?)"
  if ! as_owner "$owner" "$PG_BIN/initdb" -D "$dir/data" -U postgres \
    --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 \
    --no-sync --no-instructions >"$dir/initdb.log" 2>&1; then
    print_log_tail initdb "$dir/initdb.log"
    die "$label data directory could not be initialised"
  fi
  # Single-user mode reads one statement a line.
  {
    cat <<SQL
CREATE ROLE $TEST_USER LOGIN CREATEDB CREATEROLE PASSWORD $(pg_literal "$TEST_PASSWORD");
CREATE DATABASE $TEST_DB OWNER $TEST_USER;
GRANT SET ON PARAMETER log_statement TO $TEST_USER;
SQL
    for statement in "$@"; do echo "$statement"; done
  } | as_owner "$owner" "$PG_BIN/postgres" --single -D "$dir/data" -F template1 \
    >"$dir/single.log" 2>&1 || true
  if grep -qE '(ERROR|FATAL|PANIC):' "$dir/single.log"; then
    print_log_tail "postgres --single" "$dir/single.log"
    die "PostgreSQL's test user and database could not be created"
  fi
  as_owner "$owner" tee -a "$dir/data/postgresql.conf" >/dev/null <<CONF
# throwaway test server
listen_addresses = '127.0.0.1'
unix_socket_directories = $(quote_escaping "$dir")
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
}

# ---------------------------------------------------------------- state directory

start_ok=0
# The EXIT trap of a start: what a failed start began is ended, its logs kept.
on_start_exit() {
  if ((start_ok == 0)); then
    stop_started_servers kill
    echo "$SCRIPT_NAME: start failed; logs are kept in $STATE" >&2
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

cmd_stop() {
  [[ -e $STATE ]] || return 0
  [[ -d $STATE ]] || die "$STATE is not a directory"
  STATE=$(cd "$STATE" && pwd -P)
  if [[ ! -e $STATE/$MARKER ]]; then
    # An empty directory is what mktemp gives before start ran.
    rmdir "$STATE" 2>/dev/null ||
      die "$STATE was not made by $SCRIPT_NAME start; not removing it"
    return 0
  fi
  stop_started_servers
  rm -rf -- "$STATE"
}
