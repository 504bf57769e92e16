#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test on SQLite and on a
# throwaway PostgreSQL server; exits non-zero when a test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh"

pgdir=$(mktemp -d /tmp/ruvo-pg.XXXXXX)
port=${RUVO_PG_PORT:-55432}
while (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; do port=$((port + 1)); done
trap '"$root/scripts/pg.sh" stop "$pgdir"' EXIT
"$root/scripts/pg.sh" start "$pgdir" "$port"
export RUVO_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=ruvo_test"
export QT_QPA_PLATFORM=offscreen

cd "$root/build"
ctest --output-on-failure -j"$(nproc)" "$@"
