#!/bin/bash
# The print road's limits and clean-ups, one row each, with real parts: an ordinary user prints
# with lp to the Kestro queue on a scheduler of the test's own, the kestro backend renders into the
# user's spool folder, and the user's lumidesk-agent hands each finished job to a stand-in
# Lumidesk. Each row names what is printed and how, and expects the job's final state, the
# message lpstat shows for it (or, for a row that prints nothing, the first line its step said),
# how often the stand-in was started for it, and that nothing of the job is left anywhere.
# Needs root (exit 77: skipped).
# usage: print_limits_table_test.sh LUMIPORT KESTRO LUMIDESK_AGENT
set -u
lumiport=$1
kestro=$2
agent=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/check.sh"
. "$here/private_cupsd.sh"
. "$here/test_users.sh"

private_cupsd_test_folder printlimits
work=$PRIVATE_CUPSD_WORK
agent_pids=()
stop_agents() {
  local pid
  for pid in "${agent_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  agent_pids=()
}
cleanup() {
  rm -f "$work/user/bin/hold"
  stop_agents
  private_cupsd_stop
  rm -rf "$work"
}
trap cleanup EXIT

spool=$work/spool
mkdir -m 0755 "$spool"
# What the test itself writes as it goes (outputs, what it saw of Ghostscript).
scratch=$work/scratch
mkdir "$scratch"
sock() { echo "$PRIVATE_CUPSD_SOCKET"; }

# wait_until SECONDS COMMAND...: true once COMMAND succeeds; false when the time runs out, so a
# hung step fails the check that follows instead of hanging the test. Generous: the machine may
# be busy.
wait_until() {
  local tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The user: an account, a home, two session runtime folders (a second login), and a bin folder
# with a copy of the agent and a stand-in Lumidesk beside it. The stand-in logs "start JOBFILE",
# waits while bin/hold is there, logs "end JOBFILE|PAGES|WIDTH HEIGHT" (the size of the first
# page image) and removes the job as Lumidesk does once it has converted it.
user=lumidesk-limits1
uid=$(ensure_test_user "$user") || exit 1
gid=$(id -g "$user")
base=$work/user
folder=$spool/$uid
bin=$base/bin
mkdir -p "$base/home" "$base/runtime" "$base/runtime2" "$bin"
install -m 0755 "$agent" "$bin/lumidesk-agent"
cat >"$bin/lumidesk" <<'STANDIN'
#!/bin/sh
bin=$(dirname "$0")
echo "start $1" >>"$bin/runs.log"
while [ -e "$bin/hold" ]; do sleep 0.1; done
images=$(iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r' | tail -n +2 | sed 's/__page_numbers__.*//')
size=$(tiffinfo "$(printf '%s\n' "$images" | head -n 1)" 2>/dev/null |
  sed -n 's/.*Image Width: \([0-9]*\) Image Length: \([0-9]*\).*/\1 \2/p' | head -n 1)
echo "end $1|$(printf '%s\n' "$images" | grep -c .)|$size" >>"$bin/runs.log"
rm -f -- "$1" $images
STANDIN
chmod 0755 "$bin/lumidesk"
touch "$bin/runs.log"
chown -R "$uid:$gid" "$base"
chmod 0700 "$base/runtime" "$base/runtime2"

# start_agent RUNTIME: the user's agent in the session of that runtime folder; setpriv and env
# exec it, so the pid kept is the agent's.
start_agent() {
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    env -i HOME="$base/home" XDG_RUNTIME_DIR="$base/$1" PATH=/usr/bin:/bin \
    "$bin/lumidesk-agent" --spool-root "$spool" >>"$base/$1.out" 2>&1 &
  agent_pids+=($!)
  agent_pid=$!
}
agent_says() { grep -qF "$2" "$base/$1.out" 2>/dev/null; }
# started_for JOBID: how often the stand-in was started for the job.
started_for() { grep -c "^start .*__ps__$1\.taken$" "$bin/runs.log"; }
ended_for() { grep -q "^end .*__ps__$1\.taken|" "$bin/runs.log"; }
# stand_in_saw JOBID: "PAGES|WIDTH HEIGHT" of the job as the stand-in found it.
stand_in_saw() { sed -n "s/^end .*__ps__$1\.taken|//p" "$bin/runs.log"; }

# pdf FILE PAGES [WIDTH HEIGHT]: a PDF of that many pages of that size in points (default A4).
pdf() {
  printf '%%!PS\n<< /PageSize [%d %d] >> setpagedevice /Helvetica findfont 30 scalefont setfont\n1 1 %d { 72 700 moveto (Page) show showpage } for\n' \
    "${3:-595}" "${4:-842}" "$2" >"$1.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$1" "$1.ps"
  chmod 0644 "$1"
}
mkdir -m 0755 "$work/in"
pdf "$work/in/one.pdf" 1
pdf "$work/in/five.pdf" 5
pdf "$work/in/thirty.pdf" 30
pdf "$work/in/long.pdf" 400
pdf "$work/in/a2.pdf" 1 1191 1684
# PostScript that would write beside the job and beside the test's files; the second names a PDF
# header in a comment within its first KiB.
planted="($folder/planted) (w) file closefile ($work/planted) (w) file closefile showpage"
printf '%%!PS\n%s\n' "$planted" >"$work/in/raw.ps"
printf '%%!PS\n%% %%PDF-1.4\n%s\n' "$planted" >"$work/in/pdf-inside.ps"
printf 'the queue is set up anew' >"$work/in/foreign"
chmod 0644 "$work/in"/*

# Another printer's PPD, for a queue named Kestro that is not Lumidesk's.
ppd=$(dirname "$here")/../src/resources/lumidesk-kestro.ppd
sed -e 's/^\*ModelName: .*/*ModelName: "Acme Laser"/' -e 's/^\*NickName: .*/*NickName: "Acme Laser"/' \
  -e 's/^\*ShortNickName: .*/*ShortNickName: "Acme Laser"/' "$ppd" >"$work/foreign.ppd"

# file: devices allowed, for the queue that is not Lumidesk's; nothing else prints to one.
PRIVATE_CUPSD_FILE_DEVICE=Yes private_cupsd_start "$kestro" kestro || exit 1
"$lumiport" --device-uri "kestro:$spool" >"$scratch/lumiport.out" 2>&1 || {
  echo "lumiport failed"
  cat "$scratch/lumiport.out"
  exit 1
}
start_agent runtime
first_agent=$agent_pid

socket_uri_host=$(sock | sed 's|/|%2F|g')
# job_state JOBID: pending, processing, completed, canceled, aborted ...
job_state() {
  ipptool -tv -d "job_id=$1" "ipp://$socket_uri_host/printers/Kestro" "$here/job_state.test" 2>&1 |
    sed -n 's/^ *job-state (enum) = //p'
}
job_is() { [ "$(job_state "$1")" = "$2" ]; }
in_queue() { lpstat -h "$(sock)" -o Kestro 2>/dev/null | grep -q "^Kestro-$1 "; }
left_queue() { ! in_queue "$1"; }
# job_message JOBID: the job's Status line as lpstat -l shows it.
job_message() {
  lpstat -h "$(sock)" -W all -l -o Kestro 2>/dev/null |
    awk -v job="Kestro-$1" '$1 == job { found = 1; next } found && /^\tStatus:/ { sub(/^\tStatus: ?/, ""); print; exit } /^[^\t]/ { found = 0 }'
}
queue_stopped() { lpstat -h "$(sock)" -p Kestro 2>/dev/null | grep -q disabled; }
queue_enabled() { lpstat -h "$(sock)" -p Kestro 2>/dev/null | grep -q "enabled since"; }
# The job's files: images, temporaries, its Ghostscript folder, its lock, its job file.
files_of_job() {
  find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | grep -E "(__ps__|job_)$1(_|\.|$)"
}
nothing_of_job() { ! files_of_job "$1" >/dev/null; }
folder_empty() { [ -z "$(ls -A "$folder" 2>/dev/null)" ]; }
gs_of_user() { pgrep -u "$uid" -x gs; }
no_gs() { ! gs_of_user >/dev/null; }
# Files of the user anywhere a renderer could have put one: only its folder and its session.
files_elsewhere() {
  find /tmp /var/tmp /dev/shm -xdev -user "$uid" -not -path "$folder" -not -path "$folder/*" \
    -not -path "$base" -not -path "$base/*" 2>/dev/null
}
# The test's own files outside the spool and the session: the same before and after a row.
test_files() {
  find "$work" -path "$spool" -prune -o -path "$base" -prune -o -path "$scratch" -prune -o -print |
    sort
}

# shellcheck disable=SC2053  # the message is a pattern
shown_matches() { [[ $shown == $1 ]]; }

# print_file FILE [LP OPTIONS...]: the user prints the file under the row's title; sets job.
print_file() {
  local file=$1
  shift
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    lp -h "$(sock)" -d Kestro -t "$what" "$@" "$work/in/$file" >"$scratch/lp.out" 2>&1 </dev/null
  check "$what: lp accepts the job" test $? -eq 0
  job=$(grep -o 'Kestro-[0-9]*' "$scratch/lp.out")
  job=${job#Kestro-}
}

# --- What a row does before it prints, while its job runs, and after. Each may check.

# set_queue QUERY: the queue as lumiport sets it up, with that device URI query.
set_queue() {
  "$lumiport" --device-uri "kestro:$spool$1" >"$scratch/lumiport.out" 2>&1 ||
    check "$what: lumiport sets the queue up" false
}

wrong_mode() { chmod 0700 "$spool"; }
wrong_owner() { chown "$uid" "$spool"; }
hold_stand_in() { touch "$bin/hold"; }
# A second login of the same user: its agent stands by while the first one runs.
second_agent() {
  start_agent runtime2
  check "$what: the second agent stands by" wait_until 60 agent_says runtime2 "standing by"
  hold_stand_in
}
foreign_queue() {
  lpadmin -h "$(sock)" -x Kestro >/dev/null 2>&1
  lpadmin -h "$(sock)" -p Kestro -E -v file:///dev/null -P "$work/foreign.ppd" >/dev/null 2>&1
}

# Every Ghostscript while it renders the job (one for each processor, here at most two): the
# environment of each (the temporary folders it is given) and every descriptor each holds, looked
# at until they end.
renderers=$(nproc)
[ "$renderers" -gt 2 ] && renderers=2
all_gs_started() { [ "$(gs_of_user | wc -l)" -ge "$renderers" ]; }
watch_ghostscript() {
  local pids pid
  wait_until 120 all_gs_started || {
    check "$what: every Ghostscript was seen rendering" false
    return
  }
  pids=$(gs_of_user)
  : >"$scratch/gs.env"
  : >"$scratch/gs.fds"
  for pid in $pids; do
    tr '\0' '\n' <"/proc/$pid/environ" | grep -E '^(TMPDIR|TEMP|TMP)=' >>"$scratch/gs.env"
  done
  while [ -n "$(for pid in $pids; do [ -d "/proc/$pid/fd" ] && echo "$pid"; done)" ]; do
    for pid in $pids; do
      find "/proc/$pid/fd" -mindepth 1 -printf '%f %l\n' 2>/dev/null >>"$scratch/gs.fds"
    done
    sleep 0.05
  done
}
# The temporary folders name the job's own folder for Ghostscript, in the user's spool folder.
scratch_in_job_folder() {
  local own="$folder/.job_$job.tmp.part"
  local each expected=
  for each in $(seq "$renderers"); do
    expected+=$(printf 'TMPDIR=%s\nTEMP=%s\nTMP=%s\n' "$own" "$own" "$own")$'\n'
  done
  [ "$(cat "$scratch/gs.env")" = "${expected%$'\n'}" ]
}
ghostscript_scratch() {
  watch_ghostscript
  check "$what: Ghostscript's temporary folders are the job's own" scratch_in_job_folder
}
# Beyond its standard three, Ghostscript holds only files of its own installation or of the
# job's folder: no descriptor of the scheduler's (the back and side channels are a pipe and a
# socket) or of anyone else.
only_own_descriptors() {
  [ -s "$scratch/gs.fds" ] &&
    ! awk -v folder="$folder/" '$1 >= 3 && index($2, "/usr/share/") != 1 && index($2, folder) != 1' \
      "$scratch/gs.fds" | grep -q .
}
ghostscript_descriptors() {
  watch_ghostscript
  check "$what: Ghostscript holds no descriptor but its own" only_own_descriptors
}

# Every Ghostscript has drawn a page of its share and works on the next.
rendering() {
  local part
  for part in $(seq "$renderers"); do
    [ -e "$folder/.job_${job}_${part}_2.part" ] || return 1
  done
}
cancel_while_rendering() {
  check "$what: the backend renders the pages" wait_until 120 rendering
  setpriv --reuid="$uid" --regid="$gid" --clear-groups cancel -h "$(sock)" "$job"
  check "$what: cancel accepts it" test $? -eq 0
  check "$what: Ghostscript stops" wait_until 120 no_gs
}

printer_says() { lpstat -h "$(sock)" -l -p Kestro 2>/dev/null | grep -qF "$1"; }
# The queue stops with the reason, the job waits; then PUT_RIGHT puts the root right.
stopped_until() {
  check "$what: the queue stops" wait_until 120 queue_stopped
  check "$what: the queue names the spool root" printer_says "the spool folder $spool"
  check "$what: the queue says what the root must be" \
    printer_says "it must belong to root with mode 0755"
  check "$what: the job waits, pending" job_is "$job" pending
  "$@"
  check "$what: the queue takes jobs again" wait_until 60 queue_enabled
}
by_lumiport() { stopped_until set_queue ""; }
root_right_by_hand() { chown root:root "$spool" && chmod 0755 "$spool" && cupsenable -h "$(sock)" Kestro; }
by_hand() { stopped_until root_right_by_hand; }

started_at_all() { [ "$(started_for "$1")" -ge 1 ]; }
stand_in_running() { started_at_all "$job"; }
agent_gone() { ! kill -0 "$1" 2>/dev/null; }
# kill_agent_hard PID: as a crash or an out-of-memory kill would.
kill_agent_hard() {
  kill -9 "$1"
  wait "$1" 2>/dev/null
  check "$what: the agent is gone" agent_gone "$1"
}
# While the stand-in works on the job, the first agent is killed: the second login's agent takes
# the jobs over when the next job arrives, opens that one and leaves the first alone.
first_agent_killed() {
  local first=$job
  check "$what: the stand-in starts" wait_until 120 stand_in_running
  kill_agent_hard "$first_agent"
  print_file one.pdf
  local next=$job
  job=$first
  check "$what: the second agent takes over" \
    wait_until 60 agent_says runtime2 "the other agent ended; taking jobs from"
  check "$what: the next job leaves the queue" wait_until 120 left_queue "$next"
  check "$what: the stand-in starts for the next job" wait_until 120 started_at_all "$next"
  rm -f "$bin/hold"
  check "$what: the stand-in is done with the next job" wait_until 120 ended_for "$next"
  check "$what: the stand-in was started once for the next job" test "$(started_for "$next")" = 1
}
# While the stand-in works on the job, the only agent is killed and started again.
agent_restarted() {
  check "$what: the stand-in starts" wait_until 120 stand_in_running
  kill_agent_hard "$first_agent"
  : >"$base/runtime.out"
  start_agent runtime
  first_agent=$agent_pid
  check "$what: the restarted agent takes jobs" wait_until 60 agent_says runtime "taking jobs from"
  rm -f "$bin/hold"
}

# The queue named Kestro is not Lumidesk's: lumiport leaves it alone and says why.
queue_facts() {
  lpstat -h "$(sock)" -l -p Kestro -v Kestro 2>&1
  md5sum <"$PRIVATE_CUPSD_DIR/etc/ppd/Kestro.ppd"
}
lumiport_refuses() {
  local before rc
  before=$(queue_facts)
  "$lumiport" --device-uri "kestro:$spool" >/dev/null 2>"$scratch/said"
  rc=$?
  check "$what: lumiport exits non-zero" test "$rc" -ne 0
  check "$what: the queue is as it was" test "$before" = "$(queue_facts)"
}

# --- The rows.
# what | device URI query | file printed ("-": none) | lp options | before | while it runs |
#   final state | message (a pattern) | stand-in starts | pages and page size the stand-in saw
# A page of A4 at 200 dpi is 1653 x 2339 pixels. Printed as it is, a page larger than A3 reaches
# the backend, which fits it to A4; through the filters, CUPS has fitted it already. A PDF cannot
# ask Ghostscript for a file (its interpreter runs none of the document as PostScript), so the
# rows show where Ghostscript's scratch files go, and raw PostScript that asks for files refused.
# Not here: the time limit (60 s and 2 s a page) cannot be reached quickly, the capture's own test
# stops a render beyond a shortened one; jobs older than SPOOL_KEEP_DAYS are the agent's own test,
# with a notification service on a session bus of that test's own.
# A cancelled job keeps the last progress line the backend gave before the cancel, if any.
# A PDF over the limit is counted from the document as printed while CUPS's filters still work on
# it, so its message counts the document's pages, not the copies the filters make; with page
# ranges or pages side by side only the print data's own count holds.
while IFS='|' read -r what query input options before during state message starts seen; do
  [ "$query" = - ] && query=
  [ "$options" = - ] && options=
  [ "$message" = "(a progress line or none)" ] && message='@(|Rendering the pages|Page +([0-9]) ready)'
  set_queue "$query"
  [ "$before" = - ] || $before
  files_before=$(test_files)
  job=
  : >"$scratch/said"
  if [ "$input" != - ]; then
    # shellcheck disable=SC2086  # the options are words
    print_file "$input" $options
  fi
  [ "$during" = - ] || $during
  if [ -n "$job" ]; then
    check "$what: the job leaves the queue" wait_until 120 left_queue "$job"
    check "$what: the job is $state" job_is "$job" "$state"
    shown=$(job_message "$job")
  else
    shown=$(head -n 1 "$scratch/said")
  fi
  check "$what: the message is '$message' ($shown)" shown_matches "$message"
  if [ -n "$job" ] && [ "$starts" -gt 0 ]; then
    check "$what: the stand-in is done with the job" wait_until 120 ended_for "$job"
    saw=$(stand_in_saw "$job")
    check "$what: the stand-in saw $seen ($saw)" test "$saw" = "$seen"
  fi
  if [ -n "$job" ]; then
    check "$what: the stand-in was started $starts time(s)" test "$(started_for "$job")" = "$starts"
    check "$what: nothing of the job is left" wait_until 60 nothing_of_job "$job"
  fi
  check "$what: the user's folder is empty" wait_until 60 folder_empty
  check "$what: the spool root holds the user's folder alone" \
    test "$(ls -A "$spool" | tr '\n' ' ')" = "$uid "
  check "$what: the spool root is root's, 0755" test "$(stat -c '%U %G %a' "$spool")" = "root root 755"
  check "$what: no Ghostscript of the user's runs" wait_until 60 no_gs
  check "$what: no file of the user's elsewhere" test -z "$(files_elsewhere)"
  check "$what: no other file is written" test "$files_before" = "$(test_files)"
done <<'ROWS'
over the page limit|?pages=3|five.pdf|-|-|-|canceled|the document has 5 pages, 2 more than the 3 pages a fax may have|0|-
over the page limit, copies asked for|?pages=3|five.pdf|-n 2|-|-|canceled|the document has 5 pages, 2 more than the 3 pages a fax may have|0|-
within the page limit, copies over it|?pages=6|five.pdf|-n 2|-|-|canceled|the document has 10 pages, 4 more than the 6 pages a fax may have|0|-
over the page limit, page ranges within it|?pages=5|thirty.pdf|-o page-ranges=1-3|-|-|completed||1|3|1653 2339
over the page limit, two pages a sheet within it|?pages=3|five.pdf|-o number-up=2|-|-|completed||1|3|1653 2339
at the page limit|?pages=5|five.pdf|-|-|-|completed||1|5|1653 2339
a page larger than A3, filtered|-|a2.pdf|-|-|-|completed||1|1|1653 2339
a page larger than A3, raw|-|a2.pdf|-o raw|-|-|completed||1|1|1653 2339
raw PostScript|-|raw.ps|-o raw|-|-|canceled|the print data is not a PDF document (it does not begin with %PDF-)|0|-
raw PostScript naming a PDF header|-|pdf-inside.ps|-o raw|-|-|canceled|the print data is not a PDF document (it does not begin with %PDF-)|0|-
Ghostscript's temporary folder|-|thirty.pdf|-|-|ghostscript_scratch|completed||1|30|1653 2339
Ghostscript's descriptors|-|thirty.pdf|-|-|ghostscript_descriptors|completed||1|30|1653 2339
cancelled while rendering|-|long.pdf|-|-|cancel_while_rendering|canceled|(a progress line or none)|0|-
root of mode 0700, put right by lumiport|-|one.pdf|-|wrong_mode|by_lumiport|completed||1|1|1653 2339
root of the user's, put right by hand|-|one.pdf|-|wrong_owner|by_hand|completed||1|1|1653 2339
agent restarted after kill -9|-|one.pdf|-|hold_stand_in|agent_restarted|completed||1|1|1653 2339
second login, first agent killed|-|one.pdf|-|second_agent|first_agent_killed|completed||1|1|1653 2339
a foreign queue named Kestro|-|-|-|foreign_queue|lumiport_refuses|-|lumiport: the print server has a queue "Kestro" that is not Lumidesk's *--force*|0|-
ROWS

finish
