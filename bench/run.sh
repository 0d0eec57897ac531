#!/usr/bin/env bash
# Builds the release interpreter into build-release/ and runs the project's
# benchmarks (bench/run.py) against it; extra arguments go to the runner
# (for example --only tak --runs 5).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

generator=()
if command -v ninja >/dev/null 2>&1 && [[ ! -f build-release/CMakeCache.txt ]]; then
  generator=(-G Ninja)
fi
cmake -S . -B build-release "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DMORV_TESTS=OFF
cmake --build build-release --target morv -j "$(nproc)"
exec python3 bench/run.py build-release/morv "$@"
