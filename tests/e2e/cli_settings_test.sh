#!/usr/bin/env bash
# lumidesk-cli config beside other writers and mishaps: two sets at once both land; a set killed at
# any moment leaves the settings file whole, and the next write clears what dead writers left; a
# settings file that is a symbolic link stays one; a file that cannot be read is said to be so; the
# process that reads a password cannot be dumped.
set -uo pipefail
cli=$(realpath "$1")
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
settings=$HOME/.config/lumidesk/app_config.ini
folder=$(dirname "$settings")
keyfolder=$HOME/.local/share/lumidesk
source "$(dirname "$0")/check.sh"
settings_text() { iconv -f UTF-16 -t UTF-8 "${1:-$settings}" | tr -d '\r'; }
value_of() { settings_text "${2:-$settings}" | sed -n "s/^$1=//p"; }
# The id of a process that has ended.
dead_pid() { true & local pid=$!; wait "$pid"; echo "$pid"; }

"$cli" config set SAVE_PASS 1 >/dev/null
printf 'kill-loop-secret\n' | "$cli" config set USER_PASS >/dev/null
all_keys=$(settings_text | grep -o '^[A-Za-z_]*=' | sort)

# Two sets of different keys at once: each takes the file as the other left it.
lost=0
for round in $(seq 50); do
  "$cli" config set TIMEOUT $((2000 + round)) >/dev/null &
  a=$!
  "$cli" config set USER_NAME "user$round" >/dev/null &
  b=$!
  wait "$a"
  wait "$b"
  if [ "$(value_of TIMEOUT)" != $((2000 + round)) ] || [ "$(value_of USER_NAME)" != "user$round" ]; then
    lost=$((lost + 1))
  fi
done
check "50 rounds of two sets at once keep both values" test "$lost" -eq 0

# kill -9 at random moments of a set: the file is always whole, with every key it had.
broken=0
for round in $(seq 60); do
  "$cli" config set USER_NAME "killed$round" >/dev/null 2>&1 &
  pid=$!
  sleep "0.0$((RANDOM % 40))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ "$(head -c2 "$settings" | od -An -tx1 | tr -d ' ')" != fffe ] ||
    [ "$(settings_text | grep -o '^[A-Za-z_]*=' | sort)" != "$all_keys" ] ||
    ! grep -q '^USER_PASS=lumi1:' <(settings_text); then
    broken=$((broken + 1))
  fi
done
check "a set killed at any moment leaves the settings file whole" test "$broken" -eq 0

# What dead writers left, beside what is not theirs to clear.
gone=$(dead_pid)
printf 'x' >"$folder/.app_config.ini.$gone.AbC123"
printf 'x' >"$folder/.app_config.ini.Old123"
touch -d '2 hours ago' "$folder/.app_config.ini.Old123"
printf 'x' >"$folder/.app_config.ini.New123"
printf 'x' >"$folder/.app_config.ini.$$.Liv123"
printf 'x' >"$folder/.other.ini.$gone.AbC123"
printf 'x' >"$folder/notes.txt"
printf 'x' >"$keyfolder/key.new-$gone"
printf 'x' >"$keyfolder/key.new-$$"
"$cli" config set TIMEOUT 4000 >/dev/null
check "the next write clears temporaries of writers that are gone" \
  test ! -e "$folder/.app_config.ini.$gone.AbC123" -a ! -e "$keyfolder/key.new-$gone"
check "the next write clears an hour-old temporary without a writer's id" \
  test ! -e "$folder/.app_config.ini.Old123"
check "temporaries of running writers, fresh ones and other files stay" \
  test -e "$folder/.app_config.ini.New123" -a -e "$folder/.app_config.ini.$$.Liv123" \
  -a -e "$folder/.other.ini.$gone.AbC123" -a -e "$folder/notes.txt" -a -e "$keyfolder/key.new-$$"
rm -f "$folder/.app_config.ini.New123" "$folder/.app_config.ini.$$.Liv123" "$keyfolder/key.new-$$"
check "after the kill loop and the next write no temporary is left" \
  test -z "$(ls -A "$folder" "$keyfolder" | grep -E '^\.app_config\.ini\.[^l]|^key\.new-|^\.key')"

# A settings file that is a symbolic link. Each case: how the link is made, and the text a refused
# set prints (empty: the set goes through to the target).
link_case() { # NAME TARGET-FOLDER-MODE LINK-KIND REFUSAL
  local name=$1 mode=$2 kind=$3 refusal=$4
  local base=$work/links/$name
  rm -rf "$base"
  mkdir -p "$base/elsewhere"
  chmod "$mode" "$base/elsewhere"
  export HOME=$base/home
  local file=$HOME/.config/lumidesk/app_config.ini
  mkdir -p "$(dirname "$file")"
  local target=$base/elsewhere/app.ini
  case $kind in
  absolute) cp "$settings" "$target"; ln -s "$target" "$file" ;;
  relative) cp "$settings" "$target"; ln -s ../../../elsewhere/app.ini "$file" ;;
  chain) cp "$settings" "$target"; ln -s "$target" "$base/elsewhere/via"; ln -s "$base/elsewhere/via" "$file" ;;
  dangling) ln -s "$target" "$file" ;;
  esac
  [ -e "$target" ] && chmod 0640 "$target"
  local link_before state_before
  link_before=$(readlink "$file")
  state() { if [ -e "$target" ]; then stat -c '%a %y %s' "$target"; md5sum <"$target"; else echo none; fi; }
  state_before=$(state)
  "$cli" config show >/dev/null 2>&1
  check "$name: show leaves the link" test "$(readlink "$file")" = "$link_before"
  check "$name: show leaves the target's mode, content and time" test "$(state)" = "$state_before"
  out=$("$cli" config set TIMEOUT 7000 2>&1)
  status=$?
  check "$name: set leaves the link in place" test -L "$file" -a "$(readlink "$file")" = "$link_before"
  if [ -z "$refusal" ]; then
    check "$name: set exits 0" test "$status" -eq 0
    check "$name: set writes the target" test "$(value_of TIMEOUT "$target")" = 7000
    check "$name: the target keeps its mode" test "$(stat -c %a "$target")" = 640
  else
    check "$name: set is refused" test "$status" -eq 1
    check "$name: the refusal says why" grep -qF "$refusal" <<<"$out"
    check "$name: the target is untouched" test "$(state)" = "$state_before"
  fi
  export HOME=$work/home
}
link_case absolute 0700 absolute ""
link_case relative 0700 relative ""
link_case chain 0700 chain ""
link_case dangling 0700 dangling "symbolic link to a file that does not exist"
link_case shared-folder 1777 absolute "a folder that others may change"

# A settings file that cannot be read is not shown as if it held the defaults.
unreadable_case() { # NAME CAUSE SETUP...
  local name=$1 cause=$2
  shift 2
  export HOME=$work/unreadable/$name
  mkdir -p "$HOME/.config/lumidesk"
  "$@" "$HOME/.config/lumidesk/app_config.ini"
  out=$("$cli" config show 2>"$work/show.err")
  status=$?
  check "$name: show fails" test "$status" -eq 1
  check "$name: show names the file and the cause" \
    grep -qF "cannot read the settings file $HOME/.config/lumidesk/app_config.ini: $cause" "$work/show.err"
  check "$name: show lists no settings" test -z "$(grep SERV_NAME <<<"$out")"
  export HOME=$work/home
}
unreadable_case "a folder in its place" "it is not a regular file" mkdir
unreadable_case "a fifo in its place" "it is not a regular file" mkfifo

# The process that reads a password may not be dumped: as an ordinary user the files of its /proc
# entry then belong to root.
user_home=$work/dumpable
mkdir -p "$user_home"
chmod 0755 "$work"
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$user_home"
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$user_home" "$@"
  else
    env HOME="$user_home" "$@"
  fi
}
as_user "$cli" config set SAVE_PASS 1 >/dev/null
mkfifo "$work/password"
chmod 0666 "$work/password"
# A simple command started in the background: its process becomes the program itself.
if [ "$(id -u)" -eq 0 ]; then
  setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$user_home" \
    "$cli" config set USER_PASS <"$work/password" >/dev/null 2>&1 &
else
  env HOME="$user_home" "$cli" config set USER_PASS <"$work/password" >/dev/null 2>&1 &
fi
pid=$!
exec 3>"$work/password"
# Wait until the program itself waits for the password (it reads the settings first).
for _ in $(seq 100); do
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$(basename "$cli" | cut -c1-15)" ] && break
  sleep 0.05
done
sleep 0.3
owner=$(stat -c %u "/proc/$pid/status")
check "the program reading a password cannot be dumped" test "$owner" = 0
echo "dump-secret" >&3
exec 3>&-
wait "$pid"

finish
