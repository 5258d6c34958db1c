#!/usr/bin/env bash
# A 10-page PDF opened directly with Lumidesk (made into a job, rendered, converted) until its
# main window shows (offscreen), against Ghostscript alone rendering the same PDF to 200 dpi grey
# pages. Reports the means and their ratio.
#
#   bench/print/open_document_bench.sh [build-dir] [pages=10] [runs=10]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
pages=${2:-10}
runs=${3:-10}
work=$(mktemp -d /tmp/lumidesk-opendoc-XXXXXX)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME" "$work/gs"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n1 1 %d { 72 700 moveto (Page) show 72 72 moveto 468 648 rlineto stroke showpage } for\n' \
  "$pages" >"$work/in.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/offer.pdf" "$work/in.ps"

hyperfine --style basic --runs "$runs" --warmup 1 --export-json "$work/result.json" \
  -n lumidesk "$build/bin/startup_probe $work/offer.pdf" \
  -n ghostscript "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r200 -sOutputFile=$work/gs/page_%d $work/offer.pdf"

python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
l, g = r["lumidesk"]["mean"], r["ghostscript"]["mean"]
print(f"PDF opened to main window: {l*1000:.0f} ms; Ghostscript alone: {g*1000:.0f} ms; ratio {l/g:.2f}")
PY
