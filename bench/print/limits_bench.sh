#!/bin/bash
# Times the page limit on the lp road, on a scheduler of the bench's own (logging as a stock
# scheduler does) with the Kestro queue at its default limit (500 pages):
#   - a PDF of many pages (2000 by default) printed by one user, from lp until the job is
#     cancelled at the limit;
#   - a 1-page PDF printed by another user, from lp until its job completed: on an idle queue
#     (the median of a few runs) and while the long job is handled (printed right after it),
#     and the ratio of the two;
#   - CUPS's pdftopdf alone on the long PDF, the part of the long job before the backend.
# No agent runs: a job completes once the backend has put its files in the user's folder.
# usage (as root): limits_bench.sh [build-dir=build] [pages=2000] [runs=3]
set -u
build=${1:-build}
pages=${2:-2000}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../../tests/print
. "$tests/private_cupsd.sh"
. "$tests/test_users.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "limits_bench: needs root (the private scheduler runs the backend as root)" >&2
  exit 1
fi
for program in kestro lumiport; do
  [ -x "$build/bin/$program" ] || {
    echo "limits_bench: no $build/bin/$program" >&2
    exit 1
  }
done

umask 022
work=$(mktemp -d /tmp/limitsbenchXXXXXX)
chmod 0755 "$work"
trap 'private_cupsd_stop; rm -rf "$work"' EXIT
spool=$work/spool
mkdir -m 0755 "$spool"

long_uid=$(ensure_test_user lumidesk-bench1) || exit 1
long_gid=$(id -g lumidesk-bench1)
short_uid=$(ensure_test_user lumidesk-bench2) || exit 1
short_gid=$(id -g lumidesk-bench2)

# pdf FILE PAGES: a PDF of that many A4 pages.
pdf() {
  printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n1 1 %d { 72 700 moveto (Page) show 72 72 moveto 468 648 rlineto stroke showpage } for\n' \
    "$2" >"$1.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$1" "$1.ps"
  chmod 0644 "$1"
}
pdf "$work/long.pdf" "$pages"
pdf "$work/one.pdf" 1

PRIVATE_CUPSD_LOG_LEVEL=warn private_cupsd_start "$build/bin/kestro" kestro || exit 1
"$build/bin/lumiport" --device-uri "kestro:$spool" >/dev/null || exit 1

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
socket_uri_host=$(printf '%s' "$PRIVATE_CUPSD_SOCKET" | sed 's|/|%2F|g')
job_state() {
  ipptool -tv -d "job_id=$1" "ipp://$socket_uri_host/printers/Kestro" "$tests/job_state.test" 2>&1 |
    sed -n 's/^ *job-state (enum) = //p'
}

# lp_as UID GID FILE: prints the file as that user; prints the job's number.
lp_as() {
  local out
  out=$(setpriv --reuid="$1" --regid="$2" --clear-groups \
    lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t bench "$3" </dev/null) || exit 1
  out=$(grep -o 'Kestro-[0-9]*' <<<"$out")
  echo "${out#Kestro-}"
}
# wait_state JOB: until the job has ended (2 minutes at most); prints its end state.
wait_state() {
  local tries=0 state
  while state=$(job_state "$1"); [ "$state" = pending ] || [ "$state" = processing ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 2400 ]; then
      echo "limits_bench: job $1 still $state after 120 s" >&2
      exit 1
    fi
    sleep 0.05
  done
  echo "$state"
}
clear_folders() { rm -rf "${spool:?}"/*; }

# The 1-page job on an idle queue.
idle_times=()
for ((run = 1; run <= runs; run++)); do
  clear_folders
  start=$(now)
  job=$(lp_as "$short_uid" "$short_gid" "$work/one.pdf")
  state=$(wait_state "$job")
  idle_times+=("$(echo "$(now) - $start" | bc -l)")
  [ "$state" = completed ] || echo "limits_bench: the 1-page job ended $state" >&2
done

# The long job alone, then the long job with the 1-page job printed right after it.
long_times=()
meanwhile_times=()
for ((run = 1; run <= runs; run++)); do
  clear_folders
  start=$(now)
  job=$(lp_as "$long_uid" "$long_gid" "$work/long.pdf")
  state=$(wait_state "$job")
  long_times+=("$(echo "$(now) - $start" | bc -l)")
  [ "$state" = canceled ] || echo "limits_bench: the $pages-page job ended $state" >&2

  clear_folders
  long=$(lp_as "$long_uid" "$long_gid" "$work/long.pdf")
  start=$(now)
  job=$(lp_as "$short_uid" "$short_gid" "$work/one.pdf")
  state=$(wait_state "$job")
  meanwhile_times+=("$(echo "$(now) - $start" | bc -l)")
  [ "$state" = completed ] || echo "limits_bench: the 1-page job ended $state" >&2
  wait_state "$long" >/dev/null
done

# CUPS's pdftopdf on the long PDF alone: the filter before the backend, which takes the whole
# document before the backend reads its first byte; the queue runs one job at a time.
filter_times=()
for ((run = 1; run <= runs; run++)); do
  start=$(now)
  env -i PATH=/usr/bin:/bin /usr/lib/cups/filter/pdftopdf 1 bench bench 1 "" "$work/long.pdf" \
    >/dev/null 2>&1
  filter_times+=("$(echo "$(now) - $start" | bc -l)")
done

idle=$(printf '%s\n' "${idle_times[@]}" | median)
long=$(printf '%s\n' "${long_times[@]}" | median)
meanwhile=$(printf '%s\n' "${meanwhile_times[@]}" | median)
printf 'pages of the long job: %d (limit 500), runs: %d\n' "$pages" "$runs"
printf 'lp to the long job cancelled at the limit: %.3f s  (bound 10 s: %s)\n' "$long" \
  "$(echo "$long <= 10" | bc -l | sed 's/1/met/;s/0/MISSED/')"
printf "  of which CUPS's pdftopdf alone:          %.3f s\n" \
  "$(printf '%s\n' "${filter_times[@]}" | median)"
printf '1-page job of another user, idle queue:    %.3f s\n' "$idle"
printf '1-page job meanwhile:                      %.3f s  ratio %.2f  (bound 3: %s)\n' \
  "$meanwhile" "$(echo "$meanwhile / $idle" | bc -l)" \
  "$(echo "$meanwhile <= 3 * $idle" | bc -l | sed 's/1/met/;s/0/MISSED/')"
