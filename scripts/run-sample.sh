#!/usr/bin/env bash
# The main job of plixa: sets up and builds (scripts/setup.sh), writes the
# bundled sample campaign once (scripts/sample_campaign.py, into sample/ or
# $PLIXA_SAMPLE_DIR), runs the evaluation command plixa-py on its task and
# lists what the run wrote.
#
# The sample has a runtime home of its own (sample/home/plixa, with HOME
# pointed at sample/home for the run), so the user's ~/plixa is never read
# or written; what the run keeps in a cache (the GRIB indexes) goes to
# sample/home/.cache. The outputs go to sample/output/.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$top/scripts/setup.sh"

sample=${PLIXA_SAMPLE_DIR:-$top/sample}
python="$top/.venv/bin/python"
# The campaign is written again when the generator or the folder changed.
stamp="$(sha256sum "$top/scripts/sample_campaign.py" | cut -c1-16) $sample"
if [[ "$(cat "$sample/.campaign" 2>/dev/null)" != "$stamp" ]]; then
  echo "Writing the sample campaign into $sample"
  rm -rf "$sample/home" "$sample/model" "$sample/obs" "$sample/stations" "$sample/task.json"
  "$python" "$top/scripts/sample_campaign.py" "$sample"
  printf '%s\n' "$stamp" >"$sample/.campaign"
fi

echo "Running: plixa-py $sample/task.json (log: $sample/output/sample.log)"
status=0
HOME="$sample/home" XDG_CACHE_HOME="$sample/home/.cache" MPLBACKEND=Agg "$top/.venv/bin/plixa-py" "$sample/task.json" || status=$?

echo
echo "Files of the sample run:"
# Called as a function: the package imports the module, so "python -m" would
# run a second copy of it.
"$python" -c 'import sys; from plixa.py.evaluation.outputs import main; sys.exit(main())' \
  "$sample/output/sample"
exit "$status"
