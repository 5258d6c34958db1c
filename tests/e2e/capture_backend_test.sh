#!/usr/bin/env bash
# The kestro backend run as CUPS runs it (as root, the job on standard input or as a file, the
# spool root in DEVICE_URI) leaves a job in the printing user's folder that lumidesk-cli convert,
# run as that user, turns into a fax document of as many pages; the conversion's clean-up then
# empties the folder. Needs root (exit 77: skipped).
set -uo pipefail
kestro=$1
cli=$2
[ "$(id -u)" = 0 ] || { echo "needs root"; exit 77; }
user=lumidesk-print1
id -u "$user" >/dev/null 2>&1 ||
  flock /tmp/lumidesk-test-accounts.lock useradd --no-create-home --no-user-group --shell /usr/sbin/nologin -K UID_MIN=1000 "$user"
uid=$(id -u "$user")
gid=$(id -g "$user")
root=$(mktemp -d /tmp/lumidesk-e2e-XXXXXX)
trap 'rm -rf "$root"' EXIT
chmod 0755 "$root"
mkdir "$root/home"
chown "$uid:$gid" "$root/home"
source "$(dirname "$0")/check.sh"
fax_pages() { tiffinfo "$1" 2>/dev/null | grep -c "Image Width: 1728 Image Length: 2292"; }
as_user() { setpriv --reuid="$uid" --regid="$gid" --init-groups env -i HOME="$root/home" PATH=/usr/bin:/bin "$@"; }

printf '%%!PS\n/Helvetica findfont 30 scalefont setfont\n1 1 4 { 72 700 moveto (Page) show showpage } for\n' >"$root/in.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$root/in.pdf" "$root/in.ps"
chmod 0600 "$root/in.pdf" # as CUPS keeps its spool files: the user could not read it

env -i DEVICE_URI="kestro:$root/spool" "$kestro" 21 "$user" "Annual/report" 1 "" <"$root/in.pdf" 2>"$root/err"
check "the backend succeeds (exit 0)" test $? -eq 0
check "it reports the last page" grep -qx "INFO: Page 4 ready" "$root/err"
check "it leaves page accounting to pdftopdf" test "$(grep -c "^PAGE:" "$root/err")" = 0
job="$root/spool/$uid/Annual_report__ps__21"
check "the job file is in place under the safe title" test -f "$job"
check "the user's folder is theirs alone" test "$(stat -c %u:%a "$root/spool/$uid")" = "$uid:700"

out=$(as_user "$cli" convert "$job")
check "the user's conversion makes 4 fax pages" grep -qx "pages: 4" <<<"$out"
document=$(sed -n 's/^document: //p' <<<"$out")
check "libtiff reads 4 fax pages" test "$(fax_pages "$document")" = 4
check "the conversion's clean-up empties the user's folder" test -z "$(ls -A "$root/spool/$uid")"

env -i DEVICE_URI="kestro:$root/spool" "$kestro" 22 "$user" "" 1 "" "$root/in.pdf" 2>"$root/err"
check "a job given as a file succeeds too" test $? -eq 0
check "an empty title becomes Document" test -f "$root/spool/$uid/Document__ps__22"

env -i DEVICE_URI="kestro:$root/spool" "$kestro" 23 nobody "x" 1 "" "$root/in.pdf" 2>"$root/err"
check "a job of nobody is cancelled (exit 5)" test $? -eq 5
check "with an ERROR line" grep -q "^ERROR: " "$root/err"
finish
