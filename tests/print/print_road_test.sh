#!/bin/bash
# The whole print road with real parts: ordinary users print with lp to the Kestro queue that
# lumiport sets up on a scheduler of the test's own, the kestro backend renders each job into the
# user's spool folder, and each user's lumidesk-agent hands its own jobs to a Lumidesk that runs
# the real conversion. Needs root (exit 77: skipped).
# usage: print_road_test.sh LUMIPORT KESTRO LUMIDESK_AGENT LUMIDESK_CLI
set -u
lumiport=$1
kestro=$2
agent=$3
cli=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/check.sh"
. "$here/private_cupsd.sh"
. "$here/test_users.sh"

private_cupsd_test_folder printroad
work=$PRIVATE_CUPSD_WORK
agent_pids=()
cleanup() {
  local pid
  for pid in "${agent_pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  private_cupsd_stop
  rm -rf "$work"
}
trap cleanup EXIT

spool=$work/spool
mkdir -m 0755 "$spool"
socket() { echo "$PRIVATE_CUPSD_SOCKET"; }

# wait_until SECONDS COMMAND...: true once COMMAND succeeds; false when the time runs out, so a
# hung step fails the check that follows instead of hanging the test.
wait_until() {
  local tries=$(($1 * 10))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# Each user of the test: an account, a home, a session runtime folder, and a bin folder holding a
# copy of the agent with a stand-in Lumidesk beside it. The stand-in converts the job it is given
# with the real conversion and records "JOB|DOCUMENT|STATUS" in runs.log.
declare -A uid_of gid_of
make_user() {
  local name=$1 uid gid
  uid=$(ensure_test_user "$name") || return 1
  gid=$(id -g "$name")
  uid_of[$name]=$uid
  gid_of[$name]=$gid
  local base=$work/$name
  mkdir -p "$base/home" "$base/runtime" "$base/bin"
  install -m 0755 "$agent" "$base/bin/lumidesk-agent"
  cat >"$base/bin/lumidesk" <<STANDIN
#!/bin/sh
out=\$("$cli" convert "\$1")
status=\$?
document=\$(printf '%s\n' "\$out" | sed -n 's/^document: //p')
echo "\$1|\$document|\$status" >>"$base/bin/runs.log"
STANDIN
  chmod 0755 "$base/bin/lumidesk"
  chown -R "$uid:$gid" "$base"
  chmod 0700 "$base/runtime"
}

# user_command NAME: the words that run a command as that user, in a session of its own.
user_command() {
  user_words=(setpriv --reuid="${uid_of[$1]}" --regid="${gid_of[$1]}" --clear-groups
    env -i HOME="$work/$1/home" XDG_RUNTIME_DIR="$work/$1/runtime" PATH=/usr/bin:/bin
    CUPS_SERVER="$PRIVATE_CUPSD_SOCKET")
}
as_user() {
  user_command "$1"
  shift
  "${user_words[@]}" "$@"
}

# start_agent NAME: the user's agent; setpriv and env exec it, so the pid kept is the agent's.
start_agent() {
  user_command "$1"
  "${user_words[@]}" "$work/$1/bin/lumidesk-agent" --spool-root "$spool" >"$work/$1/agent.out" 2>&1 &
  agent_pids+=($!)
}

runs() { cat "$work/$1/bin/runs.log" 2>/dev/null; }
runs_count_is() { [ "$(runs "$1" | wc -l)" -eq "$2" ]; }
# run_of NAME JOBID: the stand-in's record of that job, if it ran.
run_of() { runs "$1" | grep "__ps__$2\.taken|"; }
took() { run_of "$@" >/dev/null; }
# ran_as_path NAME JOBID PATH: the stand-in was given that job under PATH.
ran_as_path() { [ "$(run_of "$1" "$2" | cut -d'|' -f1)" = "$3" ]; }
fax_pages() { tiffinfo "$1" 2>/dev/null | grep -c "Image Width: 1728 Image Length: 2292"; }
# document_pages NAME JOBID: the page count of the document the conversion made for that job.
document_pages() {
  local record document status
  record=$(run_of "$1" "$2") || { echo none; return; }
  IFS='|' read -r _ document status <<<"$record"
  [ "$status" = 0 ] && [ -f "$document" ] || { echo "failed($status)"; return; }
  fax_pages "$document"
}

# pdf PAGES FILE: a PDF of that many pages, made by Ghostscript.
pdf() {
  printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n1 1 %d { 72 700 moveto (Page) show showpage } for\n' \
    "$1" >"$2.ps"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$2" "$2.ps"
  chmod 0644 "$2"
}

in_queue() { lpstat -h "$(socket)" -o Kestro 2>/dev/null | grep -q "^Kestro-$1 "; }
left_queue() { ! in_queue "$1"; }
# print_as NAME TITLE FILE [LP OPTIONS...]: prints, follows the job until it leaves the queue,
# and sets job to its id (empty when lp refused it).
job=
print_as() {
  local name=$1 title=$2 file=$3
  shift 3
  job=
  if [ "$name" = root ]; then
    lp -h "$(socket)" -d Kestro -t "$title" "$@" "$file" >"$work/lp.out" 2>"$work/lp.err" </dev/null
  else
    # No terminal: a refused client cannot ask for a password.
    as_user "$name" setsid -w lp -h "$(socket)" -d Kestro -t "$title" "$@" "$file" \
      >"$work/lp.out" 2>"$work/lp.err" </dev/null
  fi || return 1
  job=$(grep -o 'Kestro-[0-9]*' "$work/lp.out")
  job=${job#Kestro-}
  [ -n "$job" ] && wait_until 60 left_queue "$job"
}
completed_jobs() { lpstat -h "$(socket)" -W completed -l -o Kestro 2>/dev/null; }
# job_logged JOBID TEXT: the scheduler logged TEXT for that job.
job_logged() { grep -qF "[Job $1] $2" "$PRIVATE_CUPSD_LOG"; }

folder_is() { [ "$(stat -c '%F %u %a' "$1")" = "directory $2 700" ]; }
# files_owned_0600 FOLDER UID: every file in the folder is the user's and closed to others.
files_owned_0600() {
  local file
  for file in "$1"/* "$1"/.[!.]*; do
    [ -e "$file" ] || continue
    [ "$(stat -c '%u %a' "$file")" = "$2 600" ] || return 1
  done
}
# only_jobs FOLDER ID...: the folder holds exactly the job files of these ids (no others).
only_jobs() {
  local folder=$1 found want
  shift
  found=$(ls "$folder" | sed -n 's/.*__ps__\([0-9]*\)$/\1/p' | sort -n | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sort -n | tr '\n' ' ')
  [ "$found" = "$want" ]
}
# nothing_spooled_for JOBID: the spool root holds only the two users' folders, and neither holds
# anything of that job.
nothing_spooled_for() {
  [ "$(ls -A "$spool" | sort | tr '\n' ' ')" = "$(printf '%s\n' "${uid_of[@]}" | sort | tr '\n' ' ')" ] &&
    ! ls -A "$alice_folder" "$bob_folder" | grep -qE "(__ps__|job_)$1(_|\.|$)"
}
queue_enabled() { lpstat -h "$(socket)" -p Kestro | grep -q "enabled since"; }
empty_of_jobs() { [ -z "$(ls "$1" 2>/dev/null | grep -v '^\.')" ]; }

alice=lumidesk-road1
bob=lumidesk-road2
make_user "$alice" || exit 1
make_user "$bob" || exit 1
alice_folder=$spool/${uid_of[$alice]}
bob_folder=$spool/${uid_of[$bob]}
pdf 3 "$work/three.pdf"
pdf 2 "$work/two.pdf"
pdf 1 "$work/one.pdf"

private_cupsd_start "$kestro" kestro || exit 1
"$lumiport" --device-uri "kestro:$spool" >"$work/lumiport.out" 2>&1
check "lumiport sets the queue up" test $? -eq 0

# Printed while no agent runs: the jobs wait in each user's own folder.
print_as "$alice" "Quarterly report" "$work/three.pdf"
check "before the agent: alice's job leaves the queue" test $? -eq 0
alice_first=$job
check "before the agent: it completed" sh -c "lpstat -h '$(socket)' -W completed -o Kestro | grep -q '^Kestro-$alice_first  *$alice '"
print_as "$bob" "Letter/draft" "$work/two.pdf"
check "before the agent: bob's job leaves the queue" test $? -eq 0
bob_first=$job
check "alice's job lands in her folder under its title" test -f "$alice_folder/Quarterly report__ps__$alice_first"
check "bob's job lands in his folder under its safe title" test -f "$bob_folder/Letter_draft__ps__$bob_first"
check "alice's folder holds only her job" only_jobs "$alice_folder" "$alice_first"
check "bob's folder holds only his job" only_jobs "$bob_folder" "$bob_first"
check "alice's folder is hers, 0700" folder_is "$alice_folder" "${uid_of[$alice]}"
check "bob's folder is his, 0700" folder_is "$bob_folder" "${uid_of[$bob]}"
check "alice's files are hers, 0600" files_owned_0600 "$alice_folder" "${uid_of[$alice]}"
check "bob's files are his, 0600" files_owned_0600 "$bob_folder" "${uid_of[$bob]}"

# A write that was cut short leaves only names that start with "."; it is never a job.
printf 'P5\n8 8\n255\n%064d' 0 >"$alice_folder/.job_99_1.part"
printf 'kestro\r\n%s\r\n' "$alice_folder/job_99_1__page_numbers__1" | iconv -t UTF-16LE \
  >"$alice_folder/.Cut short__ps__99.part"
chown "${uid_of[$alice]}:${gid_of[$alice]}" "$alice_folder"/.*.part
chmod 0600 "$alice_folder"/.*.part

# Each user's agent takes the job printed before it started, and only that user's.
start_agent "$alice"
start_agent "$bob"
check "at start alice's agent takes her job" wait_until 60 took "$alice" "$alice_first"
check "at start bob's agent takes his job" wait_until 60 took "$bob" "$bob_first"
check "alice's document has the 3 printed pages" test "$(document_pages "$alice" "$alice_first")" = 3
check "bob's document has the 2 printed pages" test "$(document_pages "$bob" "$bob_first")" = 2
check "alice's agent ran only her job" runs_count_is "$alice" 1
check "bob's agent ran only his job" runs_count_is "$bob" 1
check "the conversion clears alice's job" wait_until 60 empty_of_jobs "$alice_folder"
check "the conversion clears bob's job" wait_until 60 empty_of_jobs "$bob_folder"

# Printed while the agents run: taken at once, by the printing user's agent alone.
print_as "$alice" "" "$work/one.pdf"
check "while the agent runs: the job leaves the queue" test $? -eq 0
alice_second=$job
check "while the agent runs: alice's agent takes it" wait_until 60 took "$alice" "$alice_second"
check "while the agent runs: its document has 1 page" test "$(document_pages "$alice" "$alice_second")" = 1
check "while the agent runs: an empty title becomes Document" ran_as_path "$alice" "$alice_second" \
  "$alice_folder/Document__ps__$alice_second.taken"
print_as "$bob" "Second" "$work/three.pdf" -o page-ranges=2-3
check "while the agent runs: bob's page range leaves the queue" test $? -eq 0
bob_second=$job
check "while the agent runs: bob's agent takes it" wait_until 60 took "$bob" "$bob_second"
check "while the agent runs: the document has the 2 pages of the range" test "$(document_pages "$bob" "$bob_second")" = 2
check "alice's agent never ran bob's jobs" runs_count_is "$alice" 2
check "bob's agent never ran alice's jobs" runs_count_is "$bob" 2

check "the cut-short job file is still there" test -f "$alice_folder/.Cut short__ps__99.part"
check "the cut-short image is still there" test -f "$alice_folder/.job_99_1.part"
check "the cut-short job was never taken" sh -c "! grep -q '__ps__99' '$work/$alice/bin/runs.log'"

# The queue's policy: an ordinary user cannot print under another user's name.
jobs_before=$(completed_jobs | grep -c '^Kestro-')
print_as "$alice" "Forged" "$work/one.pdf" -U "$bob"
check "lp -U another user is refused" test -z "$job"
check "lp -U another user is refused as unauthorised" grep -q "Unauthorized" "$work/lp.err"
check "lp -U another user makes no job" test "$(completed_jobs | grep -c '^Kestro-')" = "$jobs_before"

# Jobs of system accounts are cancelled by the backend with its message; nothing is spooled.
while IFS='|' read -r who how; do
  if [ "$how" = root ]; then
    print_as root "System $who" "$work/one.pdf"
  else
    setpriv --reuid="$how" --regid="$how" --clear-groups setsid -w \
      lp -h "$(socket)" -d Kestro -t "System $who" "$work/one.pdf" >"$work/lp.out" 2>"$work/lp.err" </dev/null
    job=$(grep -o 'Kestro-[0-9]*' "$work/lp.out")
    job=${job#Kestro-}
    [ -n "$job" ] && wait_until 60 left_queue "$job"
  fi
  check "$who: lp accepts the job" test -n "$job"
  check "$who: the job leaves the queue" left_queue "$job"
  check "$who: the job is the $who account's" job_logged "$job" "Queued on \"Kestro\" by \"$who\""
  check "$who: the backend's ERROR is in the log" job_logged "$job" \
    "the user \\\"$who\\\" has no personal account here to receive faxes"
  check "$who: the backend cancels the job" job_logged "$job" "Backend returned status 5 (cancel job)"
  check "$who: the job is cancelled" job_logged "$job" "Job canceled at printer."
  check "$who: nothing is spooled for it" nothing_spooled_for "$job"
  check "$who: the queue still takes jobs" queue_enabled
done <<ROWS
daemon|$(id -u daemon)
root|root
ROWS

# lumiport again changes nothing; --remove removes the queue.
server_changes() {
  stat -c '%i %.9Y' "$PRIVATE_CUPSD_DIR/etc/ppd/Kestro.ppd"
  grep -c "CUPS-Add-Modify-Printer\|CUPS-Accept-Jobs\|Resume-Printer" "$PRIVATE_CUPSD_DIR/log/access_log"
  lpstat -h "$(socket)" -l -p Kestro -v Kestro
}
before=$(server_changes)
"$lumiport" --device-uri "kestro:$spool" >"$work/lumiport.out" 2>&1
check "a second lumiport run exits 0" test $? -eq 0
check "a second lumiport run changes nothing" test "$before" = "$(server_changes)"
"$lumiport" --remove >"$work/lumiport.out" 2>&1
check "lumiport --remove exits 0" test $? -eq 0
check "lumiport --remove removes the queue" sh -c "! lpstat -h '$(socket)' -p Kestro >/dev/null 2>&1"

finish
