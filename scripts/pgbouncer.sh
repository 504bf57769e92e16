#!/usr/bin/env bash
# A throwaway PgBouncer in transaction mode in front of a test server.
#   scripts/pgbouncer.sh start DIR PORT SERVER_PORT   start on 127.0.0.1:PORT
#   scripts/pgbouncer.sh stop DIR                     stop it and remove DIR
# Every database of the server is reached under its own name with a pool of
# 20 server connections; "ruvo_pool2" is the server's ruvo_test with a pool
# of 2 (two clients share it). Accounts are let in as the server lets them
# (the throwaway server trusts loopback): auth_type trust, the postgres
# account listed. As root it runs as the postgres user.
set -euo pipefail
cmd=$1 dir=$2
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
  port=$3 server=$4
  mkdir -p "$dir"
  cat >"$dir/pgbouncer.ini" <<INI
[databases]
ruvo_pool2 = host=127.0.0.1 port=$server dbname=ruvo_test pool_size=2
* = host=127.0.0.1 port=$server

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
unix_socket_dir =
auth_type = trust
auth_file = $dir/users.txt
pool_mode = transaction
default_pool_size = 20
max_client_conn = 1000
logfile = $dir/pgbouncer.log
pidfile = $dir/pgbouncer.pid
INI
  echo '"postgres" ""' >"$dir/users.txt"
  [ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir"
  as_owner /usr/sbin/pgbouncer -d "$dir/pgbouncer.ini"
  # Up once it answers on its port.
  for _ in $(seq 1 100); do
    if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then exit 0; fi
    sleep 0.1
  done
  cat "$dir/pgbouncer.log" >&2 || true
  exit 1
  ;;
stop)
  if [ -f "$dir/pgbouncer.pid" ]; then
    kill "$(cat "$dir/pgbouncer.pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$(cat "$dir/pgbouncer.pid")" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -rf "$dir"
  ;;
esac
