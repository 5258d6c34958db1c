#!/bin/bash
# Times the lp road: a PDF printed with lp by an ordinary user to the Kestro queue on a scheduler
# of the bench's own (logging as a stock scheduler does), from lp until the job file is in the
# user's spool folder, and from lp until the user's agent has started Lumidesk and its main window
# shows (offscreen; the conversion included), each against Ghostscript alone rendering the same
# PDF to 200 dpi grey pages. Prints the medians and their ratios.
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
for program in kestro lumiport lumidesk-agent startup_probe; do
  [ -x "$build/bin/$program" ] || {
    echo "lp_road_bench: no $build/bin/$program" >&2
    exit 1
  }
done

umask 022
work=$(mktemp -d /tmp/lproadbenchXXXXXX)
chmod 0755 "$work"
agent_pid=
trap '[ -n "$agent_pid" ] && kill "$agent_pid" 2>/dev/null; private_cupsd_stop; rm -rf "$work"' EXIT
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

PRIVATE_CUPSD_LOG_LEVEL=warn private_cupsd_start "$build/bin/kestro" kestro || exit 1
"$build/bin/lumiport" --device-uri "kestro:$spool" >/dev/null || exit 1

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# lp_job: prints the PDF as the bench user and sets job to the job's number.
lp_job() {
  local out
  out=$(setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t bench "$work/in.pdf" </dev/null) || exit 1
  job=$(grep -o 'Kestro-[0-9]*' <<<"$out")
  job=${job#Kestro-}
}
# wait_for PATH: until the file is there (2 minutes at most).
wait_for() {
  local tries=0
  until [ -e "$1" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 12000 ]; then
      echo "lp_road_bench: no $1 after 120 s" >&2
      exit 1
    fi
    sleep 0.01
  done
}

lp_times=()
gs_times=()
for ((run = 1; run <= runs; run++)); do
  rm -rf "${folder:?}"/* "$work/gs"/*

  start=$(now)
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r200 -sOutputFile="$work/gs/page_%d" "$work/in.pdf"
  gs_times+=("$(echo "$(now) - $start" | bc -l)")

  start=$(now)
  lp_job
  wait_for "$folder/bench__ps__$job"
  lp_times+=("$(echo "$(now) - $start" | bc -l)")
done

# The user's session: the agent with the start-up probe as its Lumidesk (it marks the moment its
# first window shows, then closes it), beside the program's language file and images.
session=$work/session
mkdir -p "$session/home" "$session/runtime" "$session/bin"
install -m 0755 "$build/bin/lumidesk-agent" "$session/bin/lumidesk-agent"
install -m 0755 "$build/bin/startup_probe" "$session/bin/lumidesk"
cp -r "$build/bin/lang.ini" "$build/bin/images" "$session/bin/"
chown -R "$uid:$gid" "$session"
chmod 0700 "$session/runtime"
rm -rf "${folder:?}"/*
shown=$session/shown
setpriv --reuid="$uid" --regid="$gid" --clear-groups \
  env -i HOME="$session/home" XDG_RUNTIME_DIR="$session/runtime" PATH=/usr/bin:/bin \
  QT_QPA_PLATFORM=offscreen LUMIDESK_PROBE_SHOWN="$shown" \
  "$session/bin/lumidesk-agent" --spool-root "$spool" >"$session/agent.out" 2>&1 &
agent_pid=$!

window_times=()
for ((run = 1; run <= runs; run++)); do
  rm -f "$shown"
  start=$(now)
  lp_job
  wait_for "$shown"
  window_times+=("$(echo "$(now) - $start" | bc -l)")
  # Lumidesk clears the job when its window closes; the next run starts from an empty folder.
  tries=0
  while [ -n "$(ls -A "$folder")" ] && [ "$tries" -lt 3000 ]; do
    tries=$((tries + 1))
    sleep 0.01
  done
done

lp_median=$(printf '%s\n' "${lp_times[@]}" | median)
gs_median=$(printf '%s\n' "${gs_times[@]}" | median)
window_median=$(printf '%s\n' "${window_times[@]}" | median)
printf 'pages: %d, runs: %d\n' "$pages" "$runs"
printf 'Ghostscript alone (pgmraw, 200 dpi): %.3f s\n' "$gs_median"
printf 'lp to job file ready:                %.3f s  ratio %.2f\n' "$lp_median" \
  "$(echo "$lp_median / $gs_median" | bc -l)"
printf 'lp to main window shown:             %.3f s  ratio %.2f\n' "$window_median" \
  "$(echo "$window_median / $gs_median" | bc -l)"
