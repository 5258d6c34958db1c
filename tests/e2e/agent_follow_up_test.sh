#!/usr/bin/env bash
# A fax whose lumidesk-cli send was killed while the service still worked on it is followed by the
# session agent of the next login to its end: the journal shows how it ended and the agent asks
# the session's notification service to tell the user.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
agent=$(realpath "$3")
work=$(mktemp -d)
[ -z "${KEEP:-}" ] || echo "kept in $work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed to read the journal"; exit 77; }
command -v dbus-daemon >/dev/null && command -v dbus-monitor >/dev/null ||
  { echo "dbus-daemon and dbus-monitor are needed"; exit 77; }
gm convert -size 1728x40 xc:white xc:black -monochrome -compress Group3 "$work/letter.tif"

mkdir -p "$work/home" "$work/runtime" "$work/captures"
chmod 0700 "$work/runtime"
cat >"$work/state.json" <<'JSON'
{"accounts": {"cli@example.test": {"password": "cli-secret", "balance": 100.0,
  "preferences": {"REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
                  "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "CLI", "FAX_HEADER_EDITABLE": "1",
                  "SMS_NUMBER": ""}, "address_book": []}},
 "faxes": {}, "next_fax": 1001}
JSON
echo '{"fax_seconds": 600, "final_status": {"+15550002": "BU"}}' >"$work/config.json"
"$service" --state "$work/state.json" --config "$work/config.json" --ca-out "$work/ca.pem" \
  --port-file "$work/port" --capture-dir "$work/captures" --max-seconds 240 >"$work/service.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
as_user() { HOME=$work/home XDG_RUNTIME_DIR=$work/runtime "$@"; }
as_user "$cli" config set SERV_NAME "127.0.0.1:$(cat "$work/port")" >/dev/null
as_user "$cli" config set CA_FILE "$work/ca.pem" >/dev/null
as_user "$cli" config set USER_NAME cli@example.test >/dev/null
as_user "$cli" config set SAVE_PASS 1 >/dev/null
printf 'cli-secret\n' | as_user "$cli" config set USER_PASS >/dev/null
as_user "$cli" config set TIMEOUT 1000 >/dev/null
journal=$work/home/.local/share/lumidesk/journal.sqlite3
rows() { sqlite3 -separator '|' "$journal" "$1" 2>/dev/null; }

# The send is killed once the service has taken the fax and answered a status query.
HOME=$work/home XDG_RUNTIME_DIR=$work/runtime \
  "$cli" send "$work/letter.tif" --to +15550001 --to +15550002 >"$work/send.out" 2>&1 &
send=$!
for _ in $(seq 400); do
  [ "$(rows "SELECT count(*) FROM recipients WHERE last_checked > 0")" = 2 ] && break
  sleep 0.05
done
kill -KILL "$send"
wait "$send" 2>/dev/null
check "the killed send was left pending with its fax id" \
  test "$(rows "SELECT state, fax_id FROM sends")|$(rows "SELECT sum(final) FROM recipients")" = "sent|F1001|0"

# The service finishes the fax while nobody follows it.
echo '{"fax_seconds": 0, "final_status": {"+15550002": "BU"}}' >"$work/config.json"

# The next login: a session bus of its own, watched, without a notification service.
dbus-daemon --session --nofork --print-address=1 >"$work/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/bus" ] && break; sleep 0.05; done
bus=$(head -1 "$work/bus")
dbus-monitor --address "$bus" "interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/monitor.log" 2>&1 &
pids+=($!)
# Once it has become a monitor it has given up its name: from then on it sees every call.
for _ in $(seq 200); do grep -q NameLost "$work/monitor.log" && break; sleep 0.05; done
HOME=$work/home XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=$bus \
  "$agent" --spool-root "$work/spool" >"$work/agent.out" 2>&1 &
agent_pid=$!
for _ in $(seq 300); do
  [ "$(rows "SELECT state FROM sends")" = partly-delivered ] && break
  sleep 0.1
done
check "the agent followed the send to its end" \
  test "$(rows "SELECT state, ended > 0 FROM sends")" = "partly-delivered|1"
check "every recipient as the service ended it" \
  test "$(rows "SELECT number, service_status, final FROM recipients ORDER BY position" | paste -sd';')" \
  = "+15550001|OK|1;+15550002|BU|1"
for _ in $(seq 100); do grep -q "Delivered to 1 of 2" "$work/monitor.log" && break; sleep 0.1; done
check "the user is told how it ended" grep -q "Fax partly delivered: letter.tif" "$work/monitor.log"
check "with the number that was not reached" \
  grep -q "Delivered to 1 of 2 — +15550002: Line busy" "$work/monitor.log"
kill -TERM "$agent_pid"
wait "$agent_pid"
check "the agent ends cleanly without a notification service" test $? -eq 0
check "the agent never says the password" test -z "$(grep -- cli-secret "$work/agent.out")"
finish
