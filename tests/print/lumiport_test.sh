#!/bin/bash
# lumiport against a scheduler of the test's own: the queue it creates, a second run, a queue that
# drifted, the spool root it puts right, removal, a server that is not there or refuses, a queue
# of that name that is not ours, and a job that reaches the device as PDF.
# usage: lumiport_test.sh LUMIPORT DRAIN_BACKEND PPD
set -u
lumiport=$1
drain=$2
ppd=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/check.sh"
. "$here/private_cupsd.sh"

private_cupsd_test_folder lumiporttest
work=$PRIVATE_CUPSD_WORK
trap 'private_cupsd_stop; rm -rf "$work"' EXIT

# run_lumiport ARGS...: runs lumiport, keeps its exit code in $rc, its output in out/err.
run_lumiport() {
  "$lumiport" "$@" >"$work/out" 2>"$work/err"
  rc=$?
}
exit_is() { [ "$rc" -eq "$1" ]; }
out_has() { grep -qF -- "$1" "$work/out"; }
err_has() { grep -qF -- "$1" "$work/err"; }
lacks() { ! grep -qF -- "$1" "$2"; }
not_a_queue() { ! lpstat -h "$PRIVATE_CUPSD_SOCKET" -p Kestro >/dev/null 2>&1; }

ppd_model=$(sed -n 's/^\*NickName: "\(.*\)"$/\1/p' "$ppd")
check "the PPD passes cupstestppd" cupstestppd -q "$ppd"
check "the PPD does not make applications treat the queue as a fax" lacks "*cupsFax" "$ppd"

# Command lines that never reach a server.
run_lumiport --help
check "--help exits 0" exit_is 0
check "--help names --remove" out_has "--remove"
for bad in "--bogus" "--ppd" "--device-uri" "extra" "--device-uri kestro:/a.b"; do
  run_lumiport $bad
  check "'$bad' exits 2" exit_is 2
  check "'$bad' says what is wrong" err_has "lumiport: "
done

# No server behind the socket: every action fails with the reason.
for action in "" "--remove"; do
  CUPS_SERVER=$work/nothing.sock run_lumiport $action
  check "'$action' without a server exits non-zero" test "$rc" -ne 0
  check "'$action' without a server says so" \
    err_has "cannot reach the print server $work/nothing.sock (No such file or directory)"
  # Nothing listens on port 1 of the loopback: the address keeps its port, the cause is named.
  CUPS_SERVER=127.0.0.1:1 run_lumiport $action
  check "'$action' with a refused connection exits non-zero" test "$rc" -ne 0
  check "'$action' with a refused connection names the address and the cause" \
    err_has "cannot reach the print server 127.0.0.1:1 (Connection refused)"
done

# file: devices allowed, for queues named Kestro that are not ours.
PRIVATE_CUPSD_FILE_DEVICE=Yes private_cupsd_start "$drain" kestro || exit 1
socket_uri_host=$(printf '%s' "$PRIVATE_CUPSD_SOCKET" | sed 's|/|%2F|g')
spool=$work/spool
mkdir -m 0755 "$spool"
device=kestro:$spool

attributes() {
  ipptool -tv "ipp://$socket_uri_host/printers/Kestro" "$here/printer_attributes.test" \
    >"$work/attributes" 2>&1
}
attribute_is() { grep -qxF -- "        $1" "$work/attributes"; }
# check_queue WHEN [DEVICE] [MODEL]: the queue has every attribute lumiport sets.
check_queue() {
  local when=$1 uri=${2:-$device} model=${3:-$ppd_model} line
  attributes
  while IFS= read -r line; do
    check "$when: $line" attribute_is "$line"
  done <<LINES
device-uri (uri) = $uri
printer-make-and-model (textWithoutLanguage) = $model
printer-is-shared (boolean) = false
printer-op-policy (nameWithoutLanguage) = authenticated
printer-is-accepting-jobs (boolean) = true
printer-state (enum) = idle
media-default (keyword) = iso_a4_210x297mm
media-supported (1setOf keyword) = iso_a4_210x297mm,na_letter_8.5x11in
printer-resolution-default (resolution) = 200dpi
printer-resolution-supported (1setOf resolution) = 200dpi,204x196dpi
print-color-mode-supported (keyword) = monochrome
LINES
}
# What a second run must leave alone: the stored PPD file and the count of setup requests.
server_changes() {
  stat -c '%i %.9Y' "$PRIVATE_CUPSD_DIR/etc/ppd/Kestro.ppd"
  grep -c "CUPS-Add-Modify-Printer\|CUPS-Accept-Jobs\|Resume-Printer" "$PRIVATE_CUPSD_DIR/log/access_log"
}

run_lumiport --device-uri "$device"
check "first run exits 0" exit_is 0
check "first run says it set the queue up" out_has "queue Kestro is set up"
check_queue "after the first run"

before=$(server_changes)
run_lumiport --device-uri "$device"
check "second run exits 0" exit_is 0
check "second run says the queue was already set up" out_has "queue Kestro was already set up"
check "second run leaves the server as it was" test "$before" = "$(server_changes)"
check_queue "after the second run"

# A queue that somebody changed is brought back.
sed 's/^\*NickName: .*/*NickName: "Other Model"/' "$ppd" >"$work/other.ppd"
while IFS='|' read -r what command; do
  eval "$command" >/dev/null 2>&1
  run_lumiport --device-uri "$device"
  check "$what: exits 0" exit_is 0
  check "$what: set up again" out_has "queue Kestro is set up"
  check_queue "$what"
done <<ROWS
disabled|cupsdisable -h "$PRIVATE_CUPSD_SOCKET" Kestro
rejecting jobs|cupsreject -h "$PRIVATE_CUPSD_SOCKET" Kestro
shared|lpadmin -h "$PRIVATE_CUPSD_SOCKET" -p Kestro -o printer-is-shared=true
default policy|lpadmin -h "$PRIVATE_CUPSD_SOCKET" -p Kestro -o printer-op-policy=default
another device|lpadmin -h "$PRIVATE_CUPSD_SOCKET" -p Kestro -v kestro:/elsewhere
another PPD|lpadmin -h "$PRIVATE_CUPSD_SOCKET" -p Kestro -P "$work/other.ppd"
ROWS

run_lumiport --ppd "$work/other.ppd" --device-uri "$device"
check "--ppd exits 0" exit_is 0
check_queue "with --ppd" "$device" "Other Model"
# The default spool root, under the installation DPKG_ROOT names as when a package runs it.
mkdir -p "$work/dpkgroot/var/spool"
DPKG_ROOT=$work/dpkgroot run_lumiport
check "no arguments exits 0" exit_is 0
check_queue "with no arguments" "kestro:"
check "no arguments: the default spool root is made root's, 0755" \
  test "$(stat -c '%U %G %a' "$work/dpkgroot/var/spool/lumidesk")" = "root root 755"
run_lumiport --device-uri "$device"

# The spool root of the queue's device is put right: made when missing, given to root with mode
# 0755 whatever it had; a symlink or a file in its place is refused and left as it is.
root_facts() { stat -c '%U %G %a %F' "$1"; }
mkdir -m 0700 "$work/target"
while IFS='|' read -r what command; do
  rm -rf "$spool"
  eval "$command"
  run_lumiport --device-uri "$device"
  check "spool root $what: exits 0" exit_is 0
  check "spool root $what: made root's, 0755" test "$(root_facts "$spool")" = "root root 755 directory"
done <<ROWS
missing|:
of mode 0700|mkdir -m 0700 "$spool"
of mode 0777|mkdir "$spool" && chmod 0777 "$spool"
of nobody's|mkdir -m 0755 "$spool" && chown 65534:65534 "$spool"
ROWS
while IFS='|' read -r what command message facts; do
  rm -rf "$spool"
  eval "$command"
  run_lumiport --device-uri "$device"
  check "spool root $what: exits non-zero" test "$rc" -ne 0
  check "spool root $what: says so" err_has "the spool folder $spool $message"
  check "spool root $what: left as it was" test "$(stat -c '%U %a %F' "$spool")" = "$facts"
  check "spool root $what: what it points at is left alone" \
    test "$(stat -c '%U %a' "$work/target")" = "root 700"
done <<ROWS
a symlink|ln -s "$work/target" "$spool"|is a symbolic link|root 777 symbolic link
a file|touch "$spool" && chmod 0600 "$spool"|is not a folder|root 600 regular empty file
ROWS
rm -rf "$spool"
mkdir -m 0755 "$spool"

# Only members of the system group may set up queues.
setpriv --reuid=65534 --regid=65534 --clear-groups "$lumiport" --remove >"$work/out" 2>"$work/err"
rc=$?
check "a refused removal exits non-zero" test "$rc" -ne 0
check "a refused removal says the server refused" err_has "the print server refused to remove the queue"
check_queue "after a refused removal"

# A job an ordinary user prints reaches the queue's device as PDF, whatever the application
# printed, and belongs to that user.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
printf '%%!PS\n/Helvetica findfont 24 scalefont setfont 72 720 moveto (Kestro) show showpage\n' \
  >"$work/page.ps"
printf 'A letter to fax.\n' >"$work/letter.txt"
for input in letter.txt page.ps; do
  rm -f "$spool/drained.pdf"
  as_nobody lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -t "$input" "$work/$input" >"$work/out" 2>"$work/err"
  rc=$?
  check "$input: lp accepts the job" exit_is 0
  job=$(grep -o 'Kestro-[0-9]*' "$work/out")
  tries=0
  while lpstat -h "$PRIVATE_CUPSD_SOCKET" -o Kestro 2>/dev/null | grep -q "^$job " &&
    [ "$tries" -lt 600 ]; do
    tries=$((tries + 1))
    sleep 0.1
  done
  lpstat -h "$PRIVATE_CUPSD_SOCKET" -W completed -o Kestro >"$work/completed" 2>&1
  check "$input: the job completed as the printing user's" grep -q "^$job  *nobody " "$work/completed"
  check "$input: the device got PDF" sh -c "head -c 5 '$spool/drained.pdf' | grep -qx '%PDF-'"
done

# The queue's policy makes clients prove who they are: nobody cannot print as root.
as_nobody lp -h "$PRIVATE_CUPSD_SOCKET" -d Kestro -U root "$work/letter.txt" >"$work/out" 2>"$work/err"
rc=$?
check "a job under another user's name is refused" test "$rc" -ne 0
check "a job under another user's name is refused as unauthorised" err_has "Unauthorized"

# A queue named Kestro that is not ours (another device or another PPD) is left as it is by a run
# and by --remove, with a message; --force takes it over or removes it.
sed -e 's/^\*ModelName: .*/*ModelName: "Acme Laser"/' -e 's/^\*NickName: .*/*NickName: "Acme Laser"/' \
  -e 's/^\*ShortNickName: .*/*ShortNickName: "Acme Laser"/' "$ppd" >"$work/foreign.ppd"
sock=$PRIVATE_CUPSD_SOCKET
queue_facts() {
  attributes
  grep -E "device-uri|printer-make-and-model" "$work/attributes"
}
foreign_queue() {
  lpadmin -h "$sock" -x Kestro >/dev/null 2>&1
  eval lpadmin -h '"$sock"' -p Kestro -E "$1" >/dev/null 2>&1
}
while IFS='|' read -r what arguments; do
  foreign_queue "$arguments"
  before=$(queue_facts)
  check "$what: the foreign queue is there" test -n "$before"
  for action in "--device-uri $device" "--remove"; do
    # shellcheck disable=SC2086  # the action is words
    run_lumiport $action
    check "$what, '$action': exits non-zero" test "$rc" -ne 0
    check "$what, '$action': says the queue is not Lumidesk's" err_has 'queue "Kestro" that is not Lumidesk'"'"'s'
    check "$what, '$action': offers --force" err_has "--force"
    check "$what, '$action': leaves the queue as it was" test "$before" = "$(queue_facts)"
  done
done <<ROWS
another device and PPD|-v file:///dev/null -P "$work/foreign.ppd"
another device|-v file:///dev/null -P "$ppd"
another PPD|-v "$device" -P "$work/foreign.ppd"
no PPD|-v "$device"
ROWS
foreign_queue "-v file:///dev/null -P \"$work/foreign.ppd\""
run_lumiport --force --device-uri "$device"
check "--force takes a foreign queue over: exits 0" exit_is 0
check_queue "taken over with --force"
foreign_queue "-v file:///dev/null -P \"$work/foreign.ppd\""
run_lumiport --remove --force
check "--remove --force removes a foreign queue: exits 0" exit_is 0
check "--remove --force removes a foreign queue" not_a_queue
run_lumiport --device-uri "$device"

run_lumiport --remove
check "--remove exits 0" exit_is 0
check "--remove says it removed the queue" out_has "queue Kestro is removed"
check "the queue is gone" not_a_queue
run_lumiport --remove
check "--remove of an absent queue exits 0" exit_is 0
check "--remove of an absent queue says so" out_has "queue Kestro was not there"

finish
