#!/usr/bin/env bash
# lumidesk-cli config: loads as the program starts, shows every option without the password, and
# writes a changed option back as the program's exit does.
set -uo pipefail
cli=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
settings=$home/.config/lumidesk/app_config.ini
source "$(dirname "$0")/check.sh"
settings_text() { iconv -f UTF-16 -t UTF-8 "$settings" | tr -d '\r'; }

out=$("$cli" config show)
check "show names the settings file" grep -q "settings file: $settings" <<<"$out"
check "show prints the default server" grep -q "SERV_NAME = api.telvane.example" <<<"$out"
check "show prints an empty password as such" grep -q "USER_PASS = (empty)" <<<"$out"
check "first start leaves just the byte-order mark" test "$(od -An -tx1 "$settings" | tr -d ' \n')" = "fffe"

check "set TIMEOUT" "$cli" config set TIMEOUT 500
check "TIMEOUT is stored with the reading rule" grep -qx "TIMEOUT=1000" <(settings_text)
check "every key is written as at exit" grep -qx "LAST_DIR_ADD_MASS_FILE=$home" <(settings_text)

"$cli" config set SAVE_PASS 1 >/dev/null
check "set USER_PASS from standard input" bash -c "printf 'pa55-word\n' | '$cli' config set USER_PASS >/dev/null"
check "the password is not on disk in clear" bash -c "! iconv -f UTF-16 -t UTF-8 '$settings' | grep -q pa55"
check "the password is stored sealed" grep -q "^USER_PASS=lumi1:" <(settings_text)
out=$("$cli" config show)
check "show never prints the password" bash -c "! grep -q pa55 <<<'$out'"
check "show says the password is saved" grep -q "USER_PASS = (saved)" <<<"$out"

"$cli" config set USER_PASS on-the-command-line >/dev/null 2>&1
check "a password on the command line is refused" test $? -eq 2
"$cli" config set NO_SUCH_KEY 1 >/dev/null 2>&1
check "an unknown key is refused" test $? -eq 2
"$cli" config set DITHERING 1 >/dev/null 2>&1
check "a derived key is refused" test $? -eq 2
check "mode 0600" test "$(stat -c %a "$settings")" = 600

# A value that does not reach the file is not reported as set.
"$cli" config set SAVE_PASS 0 >/dev/null
out=$(printf 'pa55-word\n' | "$cli" config set USER_PASS 2>&1)
check "USER_PASS while SAVE_PASS is 0 fails" test $? -eq 1
check "USER_PASS while SAVE_PASS is 0 says SAVE_PASS 1 is needed" grep -q "SAVE_PASS 1" <<<"$out"
check "USER_PASS while SAVE_PASS is 0 does not say set" bash -c "! grep -q '^set ' <<<'$out'"

# Folder permissions bind only an ordinary user: as root the program runs as nobody here.
user_home=$(mktemp -d)
trap 'chmod -R u+w "$user_home"; rm -rf "$home" "$user_home"' EXIT
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$user_home" "$@"
  else
    env HOME="$user_home" "$@"
  fi
}
[ "$(id -u)" -eq 0 ] && chown 65534:65534 "$user_home"
user_settings=$user_home/.config/lumidesk/app_config.ini
out=$(as_user "$cli" config set TIMEOUT 2000)
check "a normal set exits 0" test $? -eq 0
check "a normal set says set" grep -qx "set TIMEOUT in $user_settings" <<<"$out"
chmod 0500 "$(dirname "$user_settings")"
out=$(as_user "$cli" config set TIMEOUT 3000 2>&1)
check "an unwritable settings folder fails" test $? -eq 1
check "the failure names the file and the cause" \
  grep -q "TIMEOUT was not stored: cannot write $user_settings: Permission denied" <<<"$out"
check "the failure does not say set" bash -c "! grep -q '^set ' <<<'$out'"
check "the file keeps the stored value" \
  grep -qx "TIMEOUT=2000" <(iconv -f UTF-16 -t UTF-8 "$user_settings" | tr -d '\r')
chmod 0700 "$(dirname "$user_settings")"

# A password that cannot be sealed is not stored in clear instead, and that is said.
as_user "$cli" config set SAVE_PASS 1 >/dev/null
as_user mkdir -p -m 0500 "$user_home/.local/share/lumidesk"
out=$(printf 'pa55-word\n' | as_user "$cli" config set USER_PASS 2>&1)
check "an unsealable password fails" test $? -eq 1
check "an unsealable password is named" grep -q "USER_PASS was not stored: the password could not be sealed" <<<"$out"
check "no password is in the file" grep -qx "USER_PASS=" <(iconv -f UTF-16 -t UTF-8 "$user_settings" | tr -d '\r')

# A stored password that is only the sealed form's tag (or other odd values) is shown, not a crash.
for odd in 'lumi1:' 'lumi1:=' 'lumi1:%%%'; do
  odd_home=$(mktemp -d)
  mkdir -p "$odd_home/.config/lumidesk"
  printf '[OPTIONS]\r\nSAVE_PASS=1\r\nUSER_PASS=%s\r\n' "$odd" | iconv -f UTF-8 -t UTF-16 \
    >"$odd_home/.config/lumidesk/app_config.ini"
  out=$(HOME=$odd_home "$cli" config show 2>&1)
  check "show with USER_PASS=$odd exits 0" test $? -eq 0
  check "show with USER_PASS=$odd says a password is saved" grep -q "USER_PASS = (saved)" <<<"$out"
  rm -rf "$odd_home"
done

finish
