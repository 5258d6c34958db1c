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

finish
