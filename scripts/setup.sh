#!/usr/bin/env bash
# Installs the Debian packages plixa needs that are missing, configures and
# builds the package into build/ (incremental; parallel), and makes the
# virtual environment .venv that runs it: Debian's packages stay visible
# (--system-site-packages), the build folder is on its path, and every console
# command is a launcher in .venv/bin.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PLIXA_BUILD_DIR:-$top/build}

missing=()
while read -r package; do
  [[ -z "$package" || "$package" == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done < "$top/debian-packages.txt"

if ((${#missing[@]})); then
  echo "Installing missing Debian packages: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DPython_EXECUTABLE=/usr/bin/python3 -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "${PLIXA_BUILD_JOBS:-$(nproc)}"

# The virtual environment, made once; its path file names the build folder,
# so `.venv/bin/python -c "import plixa.py.style"` works from any folder.
venv="$top/.venv"
if [[ ! -x "$venv/bin/python" ]]; then
  /usr/bin/python3 -m venv --system-site-packages "$venv"
fi
site=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])')
printf '%s\n' "$build" >"$site/plixa-build.pth"
# pyproj looks for PROJ's data under sys.prefix: point it at Debian's.
mkdir -p "$venv/share"
[[ -e "$venv/share/proj" ]] || ln -s /usr/share/proj "$venv/share/proj"

# Natural Earth layers for offline maps, in cartopy's layout under the
# environment's prefix (sys.prefix/share/cartopy, where the map module looks),
# made once from the npm package world-atlas, checked against its sha256.
# Where the npm registry cannot be reached, the country outlines that Debian's
# geopandas ships stand in (land, coastlines and borders derived from them).
natural_earth="$venv/share/cartopy"
atlas="world-atlas@2.0.2"
atlas_sha256="032e7765f2ce00edaeafec23ff22bc3b77e42987c257da944cc585b452c05b97"
if ! grep -qs "^Source: $atlas " "$natural_earth/SOURCE.txt"; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "Installing Debian's npm (to fetch the Natural Earth package)"
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
  fi
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  source=""
  if (cd "$scratch" && npm_config_cache="$scratch/npm-cache" npm pack --silent "$atlas" >/dev/null); then
    tarball="$scratch/world-atlas-2.0.2.tgz"
    if ! echo "$atlas_sha256  $tarball" | sha256sum --check --quiet -; then
      echo "setup.sh: $atlas does not have the expected sha256; Natural Earth layers not made" >&2
      exit 1
    fi
    tar -xzf "$tarball" -C "$scratch"
    source="$scratch/package"
  elif [[ ! -f "$natural_earth/SOURCE.txt" ]]; then
    echo "setup.sh: npm could not fetch $atlas; Natural Earth layers from geopandas' country outlines" >&2
    source=$(/usr/bin/python3 -c 'import geopandas; print(geopandas.datasets.get_path("naturalearth_lowres"))')
  fi
  if [[ -n "$source" ]]; then
    "$venv/bin/python" "$top/scripts/natural_earth.py" "$source" "$natural_earth"
  fi
  rm -rf "$scratch"
  trap - EXIT
fi

# One launcher in .venv/bin per launcher of the build (build/bin/<command>
# calls plixa.py.<module>.<function>() through plixa.py.entry_point.run),
# run by the environment's python.
for launcher in "$build"/bin/*; do
  [[ -f "$launcher" ]] || continue
  target=$(sed -n 's/^from plixa\.py\.\([A-Za-z0-9_]*\) import \([A-Za-z0-9_]*\);.*/\1 \2/p' "$launcher")
  [[ -n "$target" ]] || continue
  read -r module function <<<"$target"
  command_path="$venv/bin/$(basename "$launcher")"
  printf '#!%s\nimport sys\nfrom plixa.py.%s import %s\nfrom plixa.py.entry_point import run\nsys.exit(run(%s))\n' \
    "$venv/bin/python" "$module" "$function" "$function" >"$command_path.tmp"
  chmod 755 "$command_path.tmp"
  mv -f "$command_path.tmp" "$command_path"
done
