#!/usr/bin/env bash
# lumidesk-cli send records every send in the journal of sent faxes: each way a send ends leaves
# its row, a send ended by a signal reads as interrupted, and a journal that cannot be written
# is told on stderr while the fax goes all the same.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
work=$(mktemp -d)
service_pids=()
cleanup() {
  for pid in "${service_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed to read the journal"; exit 77; }
gm convert -size 1728x40 xc:white xc:black -monochrome -compress Group3 "$work/letter.tif"

start_service() { # NAME CONFIG
  local dir=$work/$1
  mkdir -p "$dir/home" "$dir/runtime" "$dir/captures"
  chmod 0700 "$dir/runtime"
  cat >"$dir/state.json" <<'JSON'
{"accounts": {"cli@example.test": {"password": "cli-secret", "balance": 100.0,
  "preferences": {"REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
                  "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "CLI", "FAX_HEADER_EDITABLE": "1",
                  "SMS_NUMBER": ""}, "address_book": []}},
 "faxes": {}, "next_fax": 1001}
JSON
  echo "$2" >"$dir/config.json"
  "$service" --state "$dir/state.json" --config "$dir/config.json" --ca-out "$dir/ca.pem" \
    --port-file "$dir/port" --capture-dir "$dir/captures" --max-seconds 240 >"$dir/service.log" 2>&1 &
  service_pids+=($!)
  for _ in $(seq 200); do [ -s "$dir/port" ] && break; sleep 0.05; done
  in_case "$1" "$cli" config set SERV_NAME "127.0.0.1:$(cat "$dir/port")" >/dev/null
  in_case "$1" "$cli" config set CA_FILE "$dir/ca.pem" >/dev/null
  in_case "$1" "$cli" config set USER_NAME cli@example.test >/dev/null
  in_case "$1" "$cli" config set SAVE_PASS 1 >/dev/null
  printf 'cli-secret\n' | in_case "$1" "$cli" config set USER_PASS >/dev/null
  in_case "$1" "$cli" config set TIMEOUT 1000 >/dev/null
}
in_case() { # NAME COMMAND...
  local dir=$work/$1
  shift
  HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime "$@"
}
journal_of() { echo "$work/$1/home/.local/share/lumidesk/journal.sqlite3"; }
rows_of() { # NAME SQL
  sqlite3 -separator '|' "$(journal_of "$1")" "$2"
}

# name | service config | numbers | exit status | send row (state|fax id|error text|title) |
# recipient rows (number|service status|final, one per line joined by ';')
cases=(
  "delivered|{\"fax_seconds\": 0}|+15550001|0|delivered|F1001||letter.tif|+15550001|OK|1"
  "partly|{\"fax_seconds\": 0, \"final_status\": {\"+15550002\": \"BU\"}}|+15550001 +15550002 +15550003|1|partly-delivered|F1001||letter.tif|+15550001|OK|1;+15550002|BU|1;+15550003|OK|1"
  "refused upload|{\"fax_seconds\": 0, \"faults\": [{\"action\": \"transfer\", \"error\": 112}]}|+15550001|1|failed||#112 Unsupported document format|letter.tif|+15550001||0"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name config numbers status state faxid error title recipients <<<"$row"
  recipients=${row#*|*|*|*|*|*|*|*|}
  start_service "$name" "$config"
  args=()
  for n in $numbers; do args+=(--to "$n"); done
  in_case "$name" "$cli" send "$work/letter.tif" "${args[@]}" >"$work/$name/send.out" 2>&1
  got=$?
  check "$name: exit status $status" test "$got" -eq "$status"
  check "$name: one send row: $state" \
    test "$(rows_of "$name" "SELECT state, fax_id, error_text, title FROM sends")" = "$state|$faxid|$error|$title"
  check "$name: the recipients as last read" \
    test "$(rows_of "$name" "SELECT number, service_status, final FROM recipients ORDER BY position" | paste -sd';')" = "$recipients"
  check "$name: nothing said about the journal" test -z "$(grep -i journal "$work/$name/send.out")"
  check "$name: the journal is the user's alone" \
    test "$(stat -c %a "$(journal_of "$name")")/$(stat -c %a "$(dirname "$(journal_of "$name")")")" = 600/700
done

# The sent document is kept for sending again: a copy of the user's file, the user's alone.
kept=$work/delivered/home/.local/share/lumidesk/sent/1.tif
check "the sent document is kept under the send's id" \
  test "$(rows_of delivered "SELECT kept_document FROM sends")" = "$kept"
check "the kept document is the document sent" cmp -s "$kept" "$work/letter.tif"
check "the kept document is a copy, the user's alone" \
  test "$(stat -c '%a %h' "$kept")/$(stat -c %a "$(dirname "$kept")")" = "600 1/700"
check "the content's hash is recorded" \
  test "$(rows_of delivered "SELECT document_hash FROM sends")" = "$(sha256sum "$work/letter.tif" | cut -d' ' -f1)"
# The same document to the same number again within a day: refused, unless --again.
uploads() { ls "$work/$1/captures" | grep -c transfer; }
before=$(uploads delivered)
in_case delivered "$cli" send "$work/letter.tif" --to +15550009 --to "+1 555 0001" >"$work/delivered/again.out" 2>&1
got=$?
check "the same document again: refused" test "$got" -eq 1
check "the same document again: says when and where it went" \
  grep -qE "^lumidesk-cli: Sent to \+15550001 at [0-2][0-9]:[0-5][0-9], delivered\. Send again\? Give --again to send it\.$" "$work/delivered/again.out"
check "the same document again: nothing is uploaded" test "$(uploads delivered)" -eq "$before"
# Kept documents older than SENT_KEEP_DAYS go when the next send starts.
touch -d '40 days ago' "$kept"
in_case delivered "$cli" send "$work/letter.tif" --to +15550001 --again >"$work/delivered/again.out" 2>&1
got=$?
check "the same document with --again: sent" test "$got" -eq 0
check "the same document with --again: uploaded" test "$(uploads delivered)" -eq $((before + 1))
check "an old kept document goes at the next start" test ! -e "$kept"
check "the new send's document is kept" test -e "$(dirname "$kept")/2.tif"

# Ended by SIGTERM while the service keeps the validation waiting: the row says interrupted.
start_service term '{"faults": [{"action": "authentication", "kind": "slow", "milliseconds": 60000}]}'
HOME=$work/term/home XDG_RUNTIME_DIR=$work/term/runtime \
  "$cli" send "$work/letter.tif" --to +15550031 >"$work/term/send.out" 2>&1 &
pid=$!
for _ in $(seq 400); do [ -n "$(ls "$work/term/captures")" ] && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"
check "SIGTERM: the send row says interrupted, without a fax id" \
  test "$(rows_of term "SELECT state, fax_id FROM sends")" = "interrupted|"

# A journal that cannot be written: the fax goes, and stderr says once why it is not recorded.
start_service unwritable '{"fax_seconds": 0}'
# A folder where the journal's file goes (the data folder itself holds the password's key).
mkdir -p "$(journal_of unwritable)"
in_case unwritable "$cli" send "$work/letter.tif" --to +15550001 >"$work/unwritable/send.out" 2>&1
got=$?
check "unwritable journal: the fax is sent" test "$got" -eq 0
check "unwritable journal: delivered" grep -qx "every recipient: OK" "$work/unwritable/send.out"
check "unwritable journal: told once, with the cause" \
  test "$(grep -c "lumidesk-cli: This send could not be recorded in the journal of sent faxes: .*Is a directory" "$work/unwritable/send.out")" -eq 1

finish
