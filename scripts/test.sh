#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on SQLite and on a
# throwaway PostgreSQL server; exits non-zero when a test fails. With
# RUVO_SANITIZE=1 the tests are built with the address and undefined-behaviour
# sanitizers (build-asan/), and a report of either fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"

pgdir=$(mktemp -d /tmp/ruvo-pg.XXXXXX)
bouncerdir=$(mktemp -d /tmp/ruvo-pgbouncer.XXXXXX)
trap '"$root/scripts/pgbouncer.sh" stop "$bouncerdir"; "$root/scripts/pg.sh" stop "$pgdir"' EXIT
# The first free port from RUVO_PG_PORT on; another server may take the port
# between the check and the start, so a failed start tries the next one.
port=${RUVO_PG_PORT:-55432}
for attempt in 1 2 3 4 5; do
  while (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
  if "$root/scripts/pg.sh" start "$pgdir" "$port"; then break; fi
  [ "$attempt" -eq 5 ] && { cat "$pgdir/server.log" >&2 || true; exit 1; }
  "$root/scripts/pg.sh" stop "$pgdir"
  mkdir -p "$pgdir"
  port=$((port + 1))
done
export RUVO_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=ruvo_test"
export QT_QPA_PLATFORM=offscreen

# PgBouncer in transaction mode in front of the server, on the next free port.
bport=$((port + 1))
for attempt in 1 2 3 4 5; do
  while (exec 3<>/dev/tcp/127.0.0.1/$bport) 2>/dev/null; do bport=$((bport + 1)); done
  if "$root/scripts/pgbouncer.sh" start "$bouncerdir" "$bport" "$port"; then break; fi
  [ "$attempt" -eq 5 ] && exit 1
  "$root/scripts/pgbouncer.sh" stop "$bouncerdir"
  mkdir -p "$bouncerdir"
  bport=$((bport + 1))
done
# Its database of a pool of two server connections, for the tests of two
# clients sharing one pool.
export RUVO_TEST_PGBOUNCER="host=127.0.0.1 port=$bport user=postgres dbname=ruvo_pool2"

build="$root/build"
if [ "${RUVO_SANITIZE:-0}" = 1 ]; then
  build="$root/build-asan"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
fi
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"

# The PostgreSQL tests of the database layer, the write protocol and the
# pipelines once more, every connection through PgBouncer; those about the
# server session itself (its prepared statements, its backend) skip
# (RUVO_TEST_POOLED).
pooled='^Engines/(SqlcaTest|TransactionTest|HandleReadsTest|BulkTest|IntegerRowsTest|PgPipelineTest|PgDriverTest|PoolerTest|RoundTripTest|StoppedClientTest|GridTest|ExamLockTest|SiteLockTest|RegisterLocksTest|HeldRegisterWritesTest)\.[^/]*/postgres$'
RUVO_TEST_PG="host=127.0.0.1 port=$bport user=postgres dbname=ruvo_test" RUVO_TEST_POOLED=1 \
  ctest --output-on-failure -j4 -R "$pooled" "$@"
