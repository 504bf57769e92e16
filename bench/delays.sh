#!/usr/bin/env bash
# Every PostgreSQL benchmark across the delayed link at 0, 5 and 20 ms each
# way (RUVO_BENCH_DELAY_MS), at small sizes, and one table of what they
# print (bench::printTrips): benchmark, delay, action, the work's time, its
# round trips a round, its floor's, the ratio and the target (no more than
# the floor's + 2 an action, or + 20 %, whichever is more).
#
#   bench/delays.sh "host=127.0.0.1 port=5432 user=postgres dbname=ruvo_test" [BIN_DIR]
#
# BIN_DIR: where the benchmarks are (build/bin by default). DELAYS="0 1 5"
# for other delays; ONLY="bench_fees bench_draw" for some of the benchmarks.
# Each run's whole output is kept in a folder named at the end.
set -u
server=${1:?usage: bench/delays.sh "host=... port=... user=... dbname=..." [BIN_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${2:-$here/../build/bin}" && pwd) || exit 2 # each run starts in its own folder
delays=${DELAYS:-0 5 20}
out=$(mktemp -d "${TMPDIR:-/tmp}/ruvo-delays.XXXXXX")

# Each benchmark with the arguments that keep it to a small size and, where
# it can, to PostgreSQL alone.
runs=(
  "bench_db --scale 0.05 --benchmark_filter=postgres"
  "bench_import --rows 2000 --benchmark_filter=postgres"
  "bench_backup --scale 0.02 1"
  "bench_register --rows 2000 --rounds 2 --only postgres"
  "bench_recruitment --scale 0.05 --benchmark_filter=postgres"
  "bench_allocation --scale 0.05 --rounds 1"
  "bench_fees --scale 0.02 --only postgres"
  "bench_tax --scale 0.02 --rounds 1"
  "bench_recommend --scale 0.02 --benchmark_filter=postgres"
  "bench_badges --scale 0.02 --benchmark_filter=BM_Badges/1/"
  "bench_draw --sites 10 --rounds 1"
)

failed=0
for run in "${runs[@]}"; do
  read -r name args <<<"$run"
  if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $name "* ]]; then
    continue
  fi
  if [ ! -x "$bin/$name" ]; then
    echo "$name: not built in $bin" >&2
    failed=1
    continue
  fi
  for ms in $delays; do
    log="$out/$name-$ms.txt"
    echo "$name at $ms ms ..." >&2
    # shellcheck disable=SC2086
    if ! (cd "$out" && RUVO_TEST_PG="$server" RUVO_BENCH_DELAY_MS="$ms" QT_QPA_PLATFORM=offscreen \
          "$bin/$name" $args) >"$log" 2>&1; then
      echo "$name at $ms ms failed (see $log)" >&2
      failed=1
    fi
  done
done

# The lines of bench::printTrips, read from the right:
#   <engine> <action words> <time> ms <work> / <floor> trips = <ratio>  (target <= <target>) [MISSED]
printf '%-18s %5s  %-34s %10s %8s %8s %6s  %s\n' benchmark delay action "time ms" trips floor ratio target
for run in "${runs[@]}"; do
  read -r name _ <<<"$run"
  for ms in $delays; do
    log="$out/$name-$ms.txt"
    [ -f "$log" ] || continue
    awk -v bench="$name" -v ms="$ms" '
      / trips = / && /\(target <= / {
        e = NF; missed = ""
        if ($e == "MISSED") { missed = "  MISSED"; e-- }
        if ($(e - 5) != "trips" || $(e - 7) != "/" || $(e - 9) != "ms") next
        action = $2
        for (i = 3; i <= e - 11; i++) action = action " " $i
        target = $e; sub(/\)$/, "", target)
        printf "%-18s %5s  %-34s %10s %8s %8s %6s  <= %s%s\n", bench, ms, action, $(e - 10), $(e - 8),
               $(e - 6), $(e - 3), target, missed
      }' "$log"
  done
done
echo "outputs: $out" >&2
exit $failed
