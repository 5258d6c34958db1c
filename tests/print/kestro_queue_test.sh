#!/bin/bash
# The Kestro queue as lumiport sets it up, with the kestro backend behind it, on a scheduler of
# the test's own: what a user prints, with the page options CUPS applies, becomes a job file and
# page images in that user's spool folder. A missing spool root is made as the users' agents need
# it; a wrong one stops the queue with its reason, the job waits, and lumiport puts it right.
# usage: kestro_queue_test.sh LUMIPORT KESTRO
set -u
lumiport=$1
kestro=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/check.sh"
. "$here/private_cupsd.sh"
. "$here/test_users.sh"

private_cupsd_test_folder kestroqueue
work=$PRIVATE_CUPSD_WORK
trap 'private_cupsd_stop; rm -rf "$work"' EXIT

user=lumidesk-queue1
uid=$(ensure_test_user "$user") || exit 1
gid=$(id -g "$user")
spool=$work/spool
mkdir -m 0755 "$spool"
folder=$spool/$uid

private_cupsd_start "$kestro" kestro || exit 1
"$lumiport" --device-uri "kestro:$spool" >/dev/null || {
  echo "lumiport failed"
  exit 1
}

# Three pages of text: CUPS makes them PDF, applies the options, and hands the PDF on.
printf 'page one\fpage two\fpage three\n' >"$work/three.txt"

# entries JOBFILE: the job file's entries, one a line (UTF-16LE, CR LF between them).
entries() { iconv -f UTF-16LE -t UTF-8 "$1" | tr -d '\r' | tail -n +2; }
starts_kestro() { [ "$(head -c 12 "$1" | iconv -f UTF-16LE -t UTF-8)" = kestro ]; }
owned_0600() { [ "$(stat -c '%u %a' "$1")" = "$uid 600" ]; }
# every_image_there JOBFILE: each entry names an image of the user's in the folder.
every_image_there() {
  local entry image
  while IFS= read -r entry; do
    image=${entry%__page_numbers__*}
    [ "$(dirname "$image")" = "$folder" ] && [ -f "$image" ] && owned_0600 "$image" || return 1
  done < <(entries "$1")
}

# print_as_user WHAT OPTIONS...: the user prints three.txt under the title WHAT; sets $job.
print_as_user() {
  local what=$1
  shift
  setpriv --reuid="$uid" --regid="$gid" --clear-groups \
    lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t "$what" "$@" "$work/three.txt" >"$work/out" 2>&1
  check "$what: lp accepts the job" test $? -eq 0
  job=$(grep -o 'Kestro-[0-9]*' "$work/out")
}
job_waiting() { lpstat -h "$PRIVATE_CUPSD_SOCKET" -o Kestro 2>/dev/null | grep -q "^$job "; }
queue_stopped() { lpstat -h "$PRIVATE_CUPSD_SOCKET" -p Kestro | grep -q disabled; }
# Until the job leaves the queue, or the queue stops (a backend failure stops it); a minute at most.
wait_for_job() {
  local tries=0
  while job_waiting && ! queue_stopped && [ "$tries" -lt 600 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
}

while IFS='|' read -r what options pages; do
  # shellcheck disable=SC2086  # the options are words
  print_as_user "$what" $options
  wait_for_job
  jobfile=$folder/${what}__ps__${job#Kestro-}
  check "$what: the job file is there" test -f "$jobfile"
  check "$what: the job file is the user's alone" owned_0600 "$jobfile"
  check "$what: the job file starts with kestro" starts_kestro "$jobfile"
  check "$what: $pages page(s)" test "$(entries "$jobfile" | grep -c '__page_numbers__1$')" -eq "$pages"
  check "$what: every image is in the user's folder" every_image_there "$jobfile"
done <<ROWS
plain||3
two copies|-n 2|6
page range|-o page-ranges=2-3|2
two up|-o number-up=2|2
two up of a range|-o number-up=2 -o page-ranges=2-3|1
fax resolution|-o Resolution=204x196dpi|3
ROWS

job_completed() {
  lpstat -h "$PRIVATE_CUPSD_SOCKET" -W completed -o Kestro 2>/dev/null | grep -q "^$job "
}
root_is_right() { [ "$(stat -c '%U %G %a %F' "$spool")" = "root root 755 directory" ]; }
job_file_there() { test -f "$folder/${1}__ps__${job#Kestro-}"; }
socket_uri_host=$(printf '%s' "$PRIVATE_CUPSD_SOCKET" | sed 's|/|%2F|g')
job_pending() {
  ipptool -tv -d "job_id=${job#Kestro-}" "ipp://$socket_uri_host/printers/Kestro" \
    "$here/job_state.test" 2>&1 | grep -qxF "        job-state (enum) = pending"
}
repair_root() { "$lumiport" --device-uri "kestro:$spool" >/dev/null; }

# A spool root that is missing: the backend makes it root's with mode 0755 despite CUPS's umask.
rm -rf "$spool"
print_as_user "no root"
wait_for_job
check "no root: the job completed" job_completed
check "no root: the root is made root's, 0755" root_is_right
check "no root: the job file is there" job_file_there "no root"

# A spool root with the wrong mode or owner: the queue stops and says why, the job waits; once
# lumiport has put the root right and enabled the queue, the job completes.
while IFS='|' read -r what command; do
  eval "$command"
  print_as_user "$what"
  wait_for_job
  lpstat -h "$PRIVATE_CUPSD_SOCKET" -l -p Kestro >"$work/state" 2>&1
  check "$what: the queue is stopped" queue_stopped
  check "$what: the queue says what is wrong" \
    grep -qF "the spool folder $spool" "$work/state"
  check "$what: the queue says what the root must be" \
    grep -qF "it must belong to root with mode 0755" "$work/state"
  check "$what: the job waits" job_waiting
  check "$what: the job is pending" job_pending
  check "$what: the job is not completed" sh -c "! lpstat -h '$PRIVATE_CUPSD_SOCKET' -W completed -o Kestro | grep -q '^$job '"
  check "$what: lumiport puts the root right" repair_root
  check "$what: the root is root's, 0755" root_is_right
  wait_for_job
  check "$what: the queue is enabled" sh -c "lpstat -h '$PRIVATE_CUPSD_SOCKET' -p Kestro | grep -q enabled"
  check "$what: the job completed" job_completed
  check "$what: the job file is there" job_file_there "$what"
done <<ROWS
root of mode 0700|chmod 0700 "$spool"
root of the user's|chown "$uid" "$spool"
ROWS

# A long job cancelled while the backend renders it: Ghostscript stops and nothing of the job is
# left in the user's folder, neither page images nor temporaries.
for page in $(seq 400); do printf 'page %d\f' "$page"; done >"$work/long.txt"
setpriv --reuid="$uid" --regid="$gid" --clear-groups \
  lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t long "$work/long.txt" >"$work/out" 2>&1
check "cancelled: lp accepts the job" test $? -eq 0
job=$(grep -o 'Kestro-[0-9]*' "$work/out")
# Every Ghostscript (one for each processor, here at most two, each with its share of the pages)
# has drawn a page and works on the next.
renderers=$(nproc)
[ "$renderers" -gt 2 ] && renderers=2
rendering() {
  local part
  for part in $(seq "$renderers"); do
    test -e "$folder/.job_${job#Kestro-}_${part}_2.part" || return 1
  done
}
tries=0
while ! rendering && job_waiting && [ "$tries" -lt 600 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
check "cancelled: the backend renders the pages" rendering
setpriv --reuid="$uid" --regid="$gid" --clear-groups cancel -h "$PRIVATE_CUPSD_SOCKET" "$job"
check "cancelled: cancel accepts it" test $? -eq 0
# Until the user runs nothing more and no file of the job is left; a minute at most.
left_of_job() { find "$folder" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -E "(__ps__|job_)${job#Kestro-}(_|\.|\$)"; }
user_runs() { pgrep -u "$uid" >/dev/null; }
tries=0
while { user_runs || left_of_job >/dev/null; } && [ "$tries" -lt 600 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
check "cancelled: the job is no longer waiting" sh -c "! lpstat -h '$PRIVATE_CUPSD_SOCKET' -o Kestro | grep -q '^$job '"
check "cancelled: Ghostscript has stopped" sh -c "! pgrep -u '$uid' >/dev/null"
check "cancelled: nothing of the job is left" sh -c "! ls -A '$folder' | grep -qE '(__ps__|job_)${job#Kestro-}(_|\\.|\$)'"

# Raw data passes no filter: PostScript that names a PDF header in a comment reaches the backend
# as it is. It is cancelled as not a PDF, and nothing it asks for happens.
printf '%%!PS\n%% %%PDF-1.4\n(%s/planted) (w) file closefile showpage\n' "$folder" >"$work/raw.ps"
setpriv --reuid="$uid" --regid="$gid" --clear-groups \
  lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t raw -o raw "$work/raw.ps" >"$work/out" 2>&1
check "raw PostScript: lp accepts the job" test $? -eq 0
job=$(grep -o 'Kestro-[0-9]*' "$work/out")
tries=0
while lpstat -h "$PRIVATE_CUPSD_SOCKET" -o Kestro 2>/dev/null | grep -q "^$job " && [ "$tries" -lt 600 ]; do
  tries=$((tries + 1))
  sleep 0.1
done
logged() { grep -qF "[Job ${job#Kestro-}] $1" "$PRIVATE_CUPSD_LOG"; }
check "raw PostScript: the backend says it is not a PDF" logged "the print data is not a PDF document"
check "raw PostScript: the backend cancels the job" logged "Backend returned status 5 (cancel job)"
check "raw PostScript: nothing it asks for happens" test ! -e "$folder/planted"
check "raw PostScript: no job or image is left for it" \
  sh -c "! ls -A '$folder' | grep -qE '(__ps__|job_)${job#Kestro-}(_|\\.|\$)'"

finish
