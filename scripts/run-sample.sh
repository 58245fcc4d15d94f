#!/usr/bin/env bash
# Sets up and builds plixa. The evaluation of the bundled sample task runs
# here once the evaluation command is part of the package.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"
echo "plixa is built in ${PLIXA_BUILD_DIR:-$top/build}; use PYTHONPATH=${PLIXA_BUILD_DIR:-$top/build} /usr/bin/python3 -c 'import plixa.py.style'"
