#!/bin/bash
# The print road from the package's own files: its maintainer scripts set the Kestro queue up on a
# scheduler of the test's own and take it down again, never failing when no scheduler answers;
# then the whole print road test runs with the backend, PPD, lumiport, agent and lumidesk-cli
# unpacked from the package. Needs root (exit 77: skipped).
# usage: package_print_test.sh DEB
set -u
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
print_tests=$here/../print
. "$here/../e2e/check.sh"
. "$print_tests/private_cupsd.sh"

private_cupsd_test_folder lumipackage
work=$PRIVATE_CUPSD_WORK
trap 'private_cupsd_stop; rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"

# maintainer SCRIPT ARGUMENT: runs a maintainer script as dpkg would, with the unpacked programs
# first on PATH and DPKG_ROOT keeping the spool root inside the test's folder.
maintainer() {
  env DPKG_ROOT="$work/dpkgroot" PATH="$root/usr/bin:$PATH" \
    sh "$work/control/$1" "$2" >"$work/$1.out" 2>"$work/$1.err"
}
socket() { echo "$PRIVATE_CUPSD_SOCKET"; }
queue_device() { lpstat -h "$(socket)" -v Kestro 2>/dev/null; }
queue_model() { lpoptions -h "$(socket)" -p Kestro 2>/dev/null | grep -o "printer-make-and-model='[^']*'"; }
mkdir -p "$work/dpkgroot"

check "the unpacked backend is root's, 0700" test "$(stat -c '%U %a' "$root/usr/lib/cups/backend/kestro")" = "root 700"
private_cupsd_start "$root/usr/lib/cups/backend/kestro" kestro || exit 1

maintainer postinst configure
check "postinst configure exits 0" test $? -eq 0
check "postinst makes the spool root, root's and 0755" \
  test "$(stat -c '%U %a' "$work/dpkgroot/var/spool/lumidesk")" = "root 755"
check "postinst sets up the Kestro queue on kestro:" sh -c "lpstat -h '$(socket)' -v Kestro | grep -q 'kestro:\$'"
check "the queue has the package's PPD" sh -c "lpoptions -h '$(socket)' -p Kestro | grep -qF \"printer-make-and-model='\$(sed -n 's/^\*NickName: \"\(.*\)\"/\1/p' '$root/usr/share/ppd/lumidesk/lumidesk-kestro.ppd')'\""
maintainer postinst configure
check "postinst again exits 0" test $? -eq 0
check "postinst again leaves the queue" sh -c "lpstat -h '$(socket)' -v Kestro | grep -q 'kestro:\$'"
maintainer prerm upgrade
check "prerm upgrade exits 0" test $? -eq 0
check "prerm upgrade keeps the queue" sh -c "lpstat -h '$(socket)' -p Kestro >/dev/null 2>&1"
maintainer prerm remove
check "prerm remove exits 0" test $? -eq 0
check "prerm remove removes the queue" sh -c "! lpstat -h '$(socket)' -p Kestro >/dev/null 2>&1"
maintainer postrm purge
check "postrm purge exits 0" test $? -eq 0
check "postrm purge removes the spool root" test ! -e "$work/dpkgroot/var/spool/lumidesk"

# No scheduler answers: the scripts say so and still succeed.
private_cupsd_stop
maintainer postinst configure
check "postinst without a scheduler exits 0" test $? -eq 0
check "postinst without a scheduler says to run lumiport later" grep -q "sudo lumiport" "$work/postinst.err"
check "postinst without a scheduler still makes the spool root" test -d "$work/dpkgroot/var/spool/lumidesk"
maintainer prerm remove
check "prerm without a scheduler exits 0" test $? -eq 0
check "prerm without a scheduler says how to remove the queue later" grep -q "lpadmin -x Kestro" "$work/prerm.err"

finish || exit 1

# The whole road with the unpacked programs.
"$print_tests/print_road_test.sh" "$root/usr/bin/lumiport" "$root/usr/lib/cups/backend/kestro" \
  "$root/usr/bin/lumidesk-agent" "$root/usr/bin/lumidesk-cli"
