#!/usr/bin/env bash
# Start-up of the desktop program on a 10-page print job until its main window shows (offscreen),
# against the conversion of the same job alone (lumidesk-cli convert). Each run gets a fresh job,
# since both delete the job when done. Reports the means and their ratio.
#
#   bench/startup/startup_bench.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-10}
# Folder names without a '.': the page count travels in the file names.
work=$(mktemp -d /tmp/lumidesk-startup-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME"

make_job="rm -rf $work/spool && mkdir -p $work/spool && $build/bin/lumidesk-jobmaker --out $work/spool --pages 10 --per-image 5 --id 1 --title Bench >/dev/null"
job="$work/spool/Bench__ps__1"

hyperfine --style basic --runs "$runs" --warmup 1 --prepare "$make_job" \
  --export-json "$work/result.json" \
  -n startup "$build/bin/startup_probe $job" \
  -n conversion "$build/bin/lumidesk-cli convert $job"

python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
s, c = r["startup"]["mean"], r["conversion"]["mean"]
print(f"start-up to main window: {s*1000:.0f} ms; conversion alone: {c*1000:.0f} ms; ratio {s/c:.2f}")
PY
