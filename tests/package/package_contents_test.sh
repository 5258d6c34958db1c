#!/bin/bash
# The Debian package as a user gets it: every file in its place with its owner and mode, lintian
# without errors, valid desktop entries and metainfo, and the installed lumidesk showing the texts
# of the installed lang.ini (on a private X server, found by its window title).
# usage: package_contents_test.sh DEB
set -u
deb=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/check.sh"

work=$(mktemp -d /tmp/lumidesk-package-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
root=$work/root

# Every file of the package (directories aside): mode, owner and path as dpkg-deb -c shows them.
expected_files() {
  cat <<'LIST'
-rw-r--r-- root/root ./etc/xdg/autostart/lumidesk-agent.desktop
-rwxr-xr-x root/root ./usr/bin/lumidesk
-rwxr-xr-x root/root ./usr/bin/lumidesk-agent
-rwxr-xr-x root/root ./usr/bin/lumidesk-cli
-rwxr-xr-x root/root ./usr/bin/lumiport
-rwx------ root/root ./usr/lib/cups/backend/kestro
-rwxr-xr-x root/root ./usr/libexec/lumidesk/lumidesk-cli-draw
-rw-r--r-- root/root ./usr/share/applications/lumidesk.desktop
-rw-r--r-- root/root ./usr/share/doc/lumidesk/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/lumidesk/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/lumidesk.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/lumidesk.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/lumidesk.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/lumidesk.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/lumidesk.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/lumidesk.png
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/lumidesk.svg
-rw-r--r-- root/root ./usr/share/lumidesk/images/de_logo.gif
-rw-r--r-- root/root ./usr/share/lumidesk/images/en_logo.gif
-rw-r--r-- root/root ./usr/share/lumidesk/images/ru_logo.gif
-rw-r--r-- root/root ./usr/share/lumidesk/lang.ini
-rw-r--r-- root/root ./usr/share/man/man1/lumidesk-agent.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/lumidesk-cli.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/lumidesk.1.gz
-rw-r--r-- root/root ./usr/share/man/man8/kestro.8.gz
-rw-r--r-- root/root ./usr/share/man/man8/lumiport.8.gz
-rw-r--r-- root/root ./usr/share/metainfo/io.github.lumidesk.Lumidesk.metainfo.xml
-rw-r--r-- root/root ./usr/share/ppd/lumidesk/lumidesk-kestro.ppd
LIST
}
packaged_files() { dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort; }
packaged_dirs_open() { ! dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' | grep -q .; }
check "the package exists" test -f "$deb"
packaged_files >"$work/files"
expected_files | LC_ALL=C sort >"$work/expected"
check "the package holds exactly the installed files, with their owners and modes" \
  diff -u "$work/expected" "$work/files"
check "every folder of the package is root's, 0755" packaged_dirs_open

field() { dpkg-deb -f "$deb" "$1"; }
# depends_on PACKAGE: the package names PACKAGE among its dependencies.
depends_on() { field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"; }
for needed in cups cups-client cups-filters ghostscript libtiff-tools libcups2 libqt6widgets6 \
  libtiff6 libcurl4 libsodium23; do
  check "the package depends on $needed" depends_on "$needed"
done
check "the package's version is the project's" sh -c "basename '$deb' | grep -qx 'lumidesk_$(field Version)_$(field Architecture).deb'"

dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  check "$script is a valid shell script" sh -n "$work/control/$script"
done

# lintian: errors fail the test; the two warnings of the 0700 backend are expected.
lintian --pedantic "$deb" >"$work/lintian" 2>&1
cat "$work/lintian"
check "lintian finds no error" sh -c "! grep -q '^E:' '$work/lintian'"
check "lintian ran on the package" grep -q "^W: lumidesk: non-standard-executable-perm 0700 != 0755 \[usr/lib/cups/backend/kestro\]" "$work/lintian"

dpkg-deb -x "$deb" "$root"
check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/lumidesk.desktop"
check "the autostart entry is valid" desktop-file-validate "$root/etc/xdg/autostart/lumidesk-agent.desktop"
check "the metainfo is valid" appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.lumidesk.Lumidesk.metainfo.xml"
check "the metainfo launches the desktop entry" grep -q '<launchable type="desktop-id">lumidesk.desktop</launchable>' \
  "$root/usr/share/metainfo/io.github.lumidesk.Lumidesk.metainfo.xml"
for page in man1/lumidesk man1/lumidesk-cli man1/lumidesk-agent man8/lumiport man8/kestro; do
  check "the man page $page renders without warnings" sh -c \
    "test -z \"\$(LC_ALL=C.UTF-8 man --warnings -l '$root/usr/share/man/$page.${page:3:1}.gz' 2>&1 >/dev/null)\""
done

# The installed terminal program hands its drawing to the installed drawing program, and loads no
# Qt of its own.
check "the installed lumidesk-cli loads no Qt" sh -c "! ldd '$root/usr/bin/lumidesk-cli' | grep -q libQt6"
# draw_cover LANG OUT: the installed lumidesk-cli draws the classic cover with that language set.
draw_cover() {
  mkdir -p "$work/cover-home/.config/lumidesk"
  printf '\xef\xbb\xbf[SETTINGS]\nlang=%s\n' "$1" >"$work/cover-home/.config/lumidesk/app_config.ini"
  env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR HOME="$work/cover-home" \
    "$root/usr/bin/lumidesk-cli" cover classic -o "$2" --subject Offer
}
check "the installed lumidesk-cli draws a cover" draw_cover en "$work/cover-en.png"
check "the cover is a picture" sh -c "head -c 8 '$work/cover-en.png' | od -An -tx1 | grep -q '89 50 4e 47'"
# The drawing program takes the installed lang.ini: a German cover is not the English one.
check "the installed lumidesk-cli draws a German cover" draw_cover de "$work/cover-de.png"
check "the German cover has its own words" sh -c "! cmp -s '$work/cover-en.png' '$work/cover-de.png'"

# The installed program in German: the Options window's title is text 18 of [de] in the installed
# lang.ini (the built-in caption is English, so an empty or missing lang.ini cannot pass).
lang_text() {
  iconv -f UTF-16LE -t UTF-8 "$root/usr/share/lumidesk/lang.ini" | tr -d '\r' |
    awk -v section="[$1]" -v key="$2=" '/^\[/ { inside = ($0 == section) } inside && index($0, key) == 1 { print substr($0, length(key) + 1); exit }'
}
want=$(lang_text de 18)
check "lang.ini's German Options title is not the English caption" sh -c "[ -n '$want' ] && [ '$want' != Options ]"
mkdir -p "$work/home/.config/lumidesk"
printf '\xef\xbb\xbf[SETTINGS]\nlang=de\n' >"$work/home/.config/lumidesk/app_config.ini"
cat >"$work/options_title.sh" <<SHOW
#!/bin/bash
# Starts the installed lumidesk --config, prints its window title and closes it.
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
"$root/usr/bin/lumidesk" --config >"$work/lumidesk.out" 2>&1 &
pid=\$!
for _ in \$(seq 150); do
  window=\$(xdotool search --onlyvisible --pid \$pid 2>/dev/null | head -1)
  [ -n "\$window" ] && break
  sleep 0.2
done
[ -n "\$window" ] || { kill \$pid; exit 1; }
xdotool getwindowname "\$window"
# Escape closes the window as the user would: the run ends and writes the settings back.
xdotool key --window "\$window" Escape
for _ in \$(seq 100); do
  kill -0 \$pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 \$pid 2>/dev/null; then
  kill \$pid
  echo "lumidesk did not end after Escape" >&2
  exit 1
fi
wait \$pid
SHOW
chmod +x "$work/options_title.sh"
title=$(xvfb-run -a "$work/options_title.sh")
ended=$?
echo "window title: $title (lang.ini: $want)"
check "the installed lumidesk ends when its window is closed" test "$ended" -eq 0
check "the installed lumidesk shows the installed lang.ini's text" test "$title" = "$want"
check "the installed lumidesk resolves lang.ini under share/lumidesk" \
  grep -qx "langFile=$root/usr/share/lumidesk/lang.ini" <(iconv -f UTF-16LE -t UTF-8 "$work/home/.config/lumidesk/app_config.ini" | tr -d '\r')

finish
