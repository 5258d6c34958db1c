#!/usr/bin/env bash
# lumidesk-cli against lumidesk-testservice on loopback, as to the replies it reads: two sends at
# once in one home each report their own outcome, and a reply that cannot be read is named as such.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"

cat >"$work/state.json" <<'JSON'
{"accounts": {"cli@example.test": {"password": "cli-secret", "balance": 100.0,
  "preferences": {"REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
                  "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "CLI", "FAX_HEADER_EDITABLE": "1",
                  "SMS_NUMBER": ""},
  "address_book": []}},
 "faxes": {}, "next_fax": 1001}
JSON
# Each fax takes a second or two, so both sends poll the service while the other one does.
echo '{"fax_seconds": 1.5, "price_per_page": 0.10}' >"$work/config.json"
"$service" --state "$work/state.json" --config "$work/config.json" --ca-out "$work/ca.pem" \
  --port-file "$work/port" --max-seconds 120 >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

"$cli" config set SERV_NAME "127.0.0.1:$port" >/dev/null
"$cli" config set CA_FILE "$work/ca.pem" >/dev/null
"$cli" config set USER_NAME cli@example.test >/dev/null
"$cli" config set SAVE_PASS 1 >/dev/null
printf 'cli-secret\n' | "$cli" config set USER_PASS >/dev/null
"$cli" config set TIMEOUT 1000 >/dev/null

gm convert -size 1728x40 xc:white xc:black -monochrome -compress Group3 "$work/letter.tif"

for round in 1 2 3; do
  "$cli" send "$work/letter.tif" --to +1555000$round >"$work/a.out" 2>&1 &
  a=$!
  "$cli" send "$work/letter.tif" --to +1555100$round >"$work/b.out" 2>&1 &
  b=$!
  wait $a
  a_status=$?
  wait $b
  b_status=$?
  check "round $round: the first of two sends at once exits 0" test $a_status -eq 0
  check "round $round: the second of two sends at once exits 0" test $b_status -eq 0
  check "round $round: the first send reports its recipient OK" grep -qx "every recipient: OK" "$work/a.out"
  check "round $round: the second send reports its recipient OK" grep -qx "every recipient: OK" "$work/b.out"
done

echo '{"faults": [{"action": "authentication", "kind": "html"}]}' >"$work/config.json"
out=$("$cli" check 2>&1)
check "a check answered by an HTML page exits 1" test $? -eq 1
check "the check says the reply could not be read" \
  grep -q "The fax service sent a reply that could not be read." <<<"$out"
check "the check does not blame the credentials" test -z "$(grep 'Wrong user name' <<<"$out")"

out=$("$cli" send "$work/letter.tif" --to +15550009 2>&1)
check "a send answered by an HTML page exits 1" test $? -eq 1
check "the send shows that the reply could not be read" \
  grep -q "The fax service sent a reply that could not be read." <<<"$out"
check "the send shows no success" test -z "$(grep 'Successful' <<<"$out")"

finish
