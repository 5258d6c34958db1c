#!/usr/bin/env bash
# lumidesk-cli history and resend: the journal of sent faxes as a list, as JSON, one send in
# detail and as CSV; a partly delivered send sent again to its failed number only (the service's
# recorded request shows it), or to all; a killed send listed as interrupted.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
work=$(mktemp -d)
service_pid=
cleanup() {
  [ -n "$service_pid" ] && { kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"
export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/captures"
chmod 0700 "$XDG_RUNTIME_DIR"
gm convert -size 1728x40 xc:white xc:black -monochrome -compress Group3 "$work/letter.tif"
cat >"$work/state.json" <<'JSON'
{"accounts": {"cli@example.test": {"password": "cli-secret", "balance": 100.0,
  "preferences": {"REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
                  "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "CLI", "FAX_HEADER_EDITABLE": "1",
                  "SMS_NUMBER": ""}, "address_book": []}},
 "faxes": {}, "next_fax": 1001}
JSON
# The service of the first send keeps +15550002 busy; the one after it delivers everywhere and
# keeps its third validation waiting, for the killed send.
start_service() { # CONFIG CAPTURES
  [ -n "$service_pid" ] && { kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; }
  echo "$1" >"$work/config.json"
  rm -f "$work/port"
  mkdir -p "$2"
  "$service" --state "$work/state.json" --config "$work/config.json" --ca-out "$work/ca.pem" \
    --port-file "$work/port" --capture-dir "$2" --max-seconds 240 >>"$work/service.log" 2>&1 &
  service_pid=$!
  for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
  "$cli" config set SERV_NAME "127.0.0.1:$(cat "$work/port")" >/dev/null
  "$cli" config set CA_FILE "$work/ca.pem" >/dev/null
}
start_service '{"fax_seconds": 0, "final_status": {"+15550002": "BU"}}' "$work/captures"
"$cli" config set USER_NAME cli@example.test >/dev/null
"$cli" config set SAVE_PASS 1 >/dev/null
printf 'cli-secret\n' | "$cli" config set USER_PASS >/dev/null
"$cli" config set TIMEOUT 1000 >/dev/null
"$cli" contacts add +15550002 "Müller GmbH" >/dev/null

listed=$("$cli" history)
status=$?
check "an empty journal lists nothing" test $status -eq 0 -a -z "$listed"

"$cli" send "$work/letter.tif" --to +15550001 --to +15550002 --to +15550003 --sid "LUMI CLI" >/dev/null 2>&1
check "the partly delivered send fails" test $? -eq 1

check "history lists the send" \
  grep -qE "^1  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}  partly-delivered  2 pages  letter.tif  \+15550001, \+15550002 \(Müller GmbH\), \+15550003$" <<<"$("$cli" history)"
json=$("$cli" history --json)
check "history --json holds the send and its recipients" python3 - "$json" <<'PY'
import json, sys
sends = json.loads(sys.argv[1])
s = sends[0]
assert len(sends) == 1 and s["id"] == 1 and s["state"] == "partly-delivered", s
assert s["fax_id"] == "F1001" and s["sid"] == "LUMI CLI" and s["pages"] == 2, s
assert [(r["number"], r["status"], r["final"]) for r in s["recipients"]] == [
    ("+15550001", "OK", True), ("+15550002", "BU", True), ("+15550003", "OK", True)], s
assert s["recipients"][1]["name"] == "Müller GmbH", s
PY
show=$("$cli" history show 1)
check "history show gives the state" grep -qx "  State:      partly-delivered" <<<"$show"
check "history show gives the failed recipient" grep -qE "^    \+15550002 \(Müller GmbH\): not delivered - .+, last read .+, final$" <<<"$show"
check "history show names the kept document" grep -qx "  Document:   $HOME/.local/share/lumidesk/sent/1.tif" <<<"$show"
"$cli" history show 99 >"$work/show99.out" 2>&1
check "history show of an unknown send fails" test $? -eq 1
check "and says so" grep -qx "lumidesk-cli: there is no send 99 in the journal of sent faxes" "$work/show99.out"

"$cli" history export "$work/sent.csv"
check "history export writes the CSV" python3 - "$work/sent.csv" <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
assert [(r["id"], r["number"], r["service_status"], r["state"]) for r in rows] == [
    ("1", "+15550001", "OK", "partly-delivered"), ("1", "+15550002", "BU", "partly-delivered"),
    ("1", "+15550003", "OK", "partly-delivered")], rows
assert rows[1]["name"] == "Müller GmbH" and rows[0]["title"] == "letter.tif", rows
PY

start_service '{"fax_seconds": 0,
  "faults": [{"action": "authentication", "kind": "slow", "milliseconds": 60000, "from": 3, "to": 3}]}' "$work/captures2"
last_transfer() { ls "$work/captures2" | grep transfer | tail -1; }
# A stored value that reads like an option is a value: a sender id "--help" is sent, not helped.
sqlite3 "$HOME/.local/share/lumidesk/journal.sqlite3" "UPDATE sends SET sid = '--help' WHERE id = 1"
"$cli" resend 1 >"$work/resend.out" 2>&1
check "resend ends as send does (delivered now)" test $? -eq 0
check "resend sends a sender id that reads --help" grep -qF -- "--help" "$work/captures2/$(last_transfer)"
request=$work/captures2/$(last_transfer)
check "resend uploads to the failed number" grep -qF "+15550002" "$request"
check "resend uploads to no other number" test -z "$(grep -aE '\+1555000[13]' "$request")"
check "resend is a send of its own, under the same title" \
  grep -qE "^2  .*  delivered  2 pages  letter.tif  \+15550002 \(Müller GmbH\)$" <<<"$("$cli" history)"

"$cli" resend 1 --all >/dev/null 2>&1
request=$work/captures2/$(last_transfer)
check "resend --all uploads to every number" \
  test "$(grep -acE '^\+1555000[123]' "$request")" -eq 3

# A send killed while the service keeps its validation waiting stays, as interrupted.
"$cli" send "$work/letter.tif" --to +15550044 >/dev/null 2>&1 &
pid=$!
for _ in $(seq 400); do [ "$(ls "$work/captures2" | grep -c authentication)" -ge 3 ] && break; sleep 0.05; done
# While it is being sent, who lacks the fax is not known yet: no resend.
"$cli" resend 4 >"$work/resend.out" 2>&1
check "resend of a send still being sent fails" test $? -eq 1
check "and says why" grep -qF "send 4 is still being sent" "$work/resend.out"
check "and uploads nothing" test "$(ls "$work/captures2" | grep -c transfer)" -eq 2
kill -KILL "$pid"
wait "$pid" 2>/dev/null
check "a killed send is listed as interrupted" \
  grep -qE "^4  .*  interrupted  2 pages  letter.tif  \+15550044$" <<<"$("$cli" history --limit 1)"
check "--limit 1 lists the newest send only" test "$("$cli" history --limit 1 | wc -l)" -eq 1

rm "$HOME/.local/share/lumidesk/sent/1.tif"
"$cli" resend 1 >"$work/resend.out" 2>&1
check "resend without a kept document fails" test $? -eq 1
check "and says why" grep -qF "the document of send 1 was not kept" "$work/resend.out"
"$cli" resend one >/dev/null 2>&1
check "resend without an id is wrong use" test $? -eq 2

finish
