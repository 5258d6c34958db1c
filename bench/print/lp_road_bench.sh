#!/bin/bash
# Times the lp road: a PDF printed with lp by an ordinary user to the Kestro queue on a scheduler
# of the bench's own, from lp until the job file is in the user's spool folder, against Ghostscript
# alone rendering the same PDF to 200 dpi grey pages. Prints the medians and their ratio.
# usage (as root): lp_road_bench.sh [build-dir=build] [pages=10] [runs=3]
set -u
build=${1:-build}
pages=${2:-10}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/print
. "$tests/private_cupsd.sh"
. "$tests/test_users.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "lp_road_bench: needs root (the private scheduler runs the backend as root)" >&2
  exit 1
fi
for program in kestro lumiport; do
  [ -x "$build/bin/$program" ] || {
    echo "lp_road_bench: no $build/bin/$program" >&2
    exit 1
  }
done

umask 022
work=$(mktemp -d /tmp/lproadbenchXXXXXX)
chmod 0755 "$work"
trap 'private_cupsd_stop; rm -rf "$work"' EXIT
spool=$work/spool
mkdir -m 0755 "$spool" "$work/gs"

user=lumidesk-bench1
uid=$(ensure_test_user "$user") || exit 1
gid=$(id -g "$user")
folder=$spool/$uid

printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n1 1 %d { 72 700 moveto (Page) show 72 72 moveto 468 648 rlineto stroke showpage } for\n' \
  "$pages" >"$work/in.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/in.pdf" "$work/in.ps"
chmod 0644 "$work/in.pdf"

private_cupsd_start "$build/bin/kestro" kestro || exit 1
"$build/bin/lumiport" --device-uri "kestro:$spool" >/dev/null || exit 1

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

lp_times=()
gs_times=()
for ((run = 1; run <= runs; run++)); do
  rm -rf "${folder:?}"/* "$work/gs"/*

  start=$(now)
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r200 -sOutputFile="$work/gs/page_%d" "$work/in.pdf"
  gs_times+=("$(echo "$(now) - $start" | bc -l)")

  start=$(now)
  out=$(setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t bench "$work/in.pdf" </dev/null) || exit 1
  job=$(grep -o 'Kestro-[0-9]*' <<<"$out")
  jobfile=$folder/bench__ps__${job#Kestro-}
  tries=0
  until [ -e "$jobfile" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 12000 ]; then
      echo "lp_road_bench: no job file after 120 s" >&2
      exit 1
    fi
    sleep 0.01
  done
  lp_times+=("$(echo "$(now) - $start" | bc -l)")
done

lp_median=$(printf '%s\n' "${lp_times[@]}" | median)
gs_median=$(printf '%s\n' "${gs_times[@]}" | median)
printf 'pages: %d, runs: %d\n' "$pages" "$runs"
printf 'Ghostscript alone (pgmraw, 200 dpi): %.3f s\n' "$gs_median"
printf 'lp to job file ready:                %.3f s\n' "$lp_median"
printf 'ratio: %.2f\n' "$(echo "$lp_median / $gs_median" | bc -l)"
