#!/usr/bin/env bash
# Sets up and builds plixa, then runs every test: the pytest suites through
# Debian's python3 and the GoogleTest suites of the C++ kernels.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PLIXA_BUILD_DIR:-$top/build}
"$top/scripts/setup.sh"

export MPLBACKEND=Agg
export PLIXA_BUILD_DIR="$build"
cd "$top"
if [[ -n "$(ls "$build"/CTestTestfile.cmake 2>/dev/null)" ]]; then
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --no-tests=ignore
fi
# Arguments select tests (paths, -k ...); none: every test.
# Exit status 5 ("no tests collected") fails like any other failure.
(($#)) || set -- tests
/usr/bin/python3 -m pytest -n "${PLIXA_TEST_WORKERS:-auto}" -q "$@"
