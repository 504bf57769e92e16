#!/usr/bin/env bash
# Configures (once) and builds the tree into build/; with RUVO_SANITIZE=1, a
# Debug build with the address and undefined-behaviour sanitizers into
# build-asan/ (no benchmarks).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${RUVO_SANITIZE:-0}" = 1 ]; then
  dir="$root/build-asan"
  options=(-DCMAKE_BUILD_TYPE=Debug -DRUVO_SANITIZE=ON -DRUVO_BUILD_BENCH=OFF)
else
  dir="$root/build"
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
# ccache, where installed, with paths taken relative to the parent folder so
# that several checkouts side by side share what each compiled.
if command -v ccache >/dev/null; then
  options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "${options[@]}" >/dev/null
fi
cmake --build "$dir" -- -j"${RUVO_JOBS:-$(nproc)}" "$@"
