#!/usr/bin/env bash
# lumidesk-cli send against lumidesk-testservice's faults: each kind of failure at each step of a
# send prints its own outcome and fails the send with the right status; SIGTERM and SIGHUP during a
# send clean up as ^C does.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
jobmaker=$(realpath "$3")
work=$(mktemp -d)
service_pids=()
cleanup() {
  for pid in "${service_pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
unset XDG_CONFIG_HOME XDG_DATA_HOME http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"
gm convert -size 1728x40 xc:white xc:black -monochrome -compress Group3 "$work/letter.tif"

# A service of its own for one case, with faults (a JSON list) from its start; its folder is
# $work/$name, and the client's home and private temporary folder are in there too.
start_service() { # NAME FAULTS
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
  echo "{\"fax_seconds\": 0, \"faults\": $2}" >"$dir/config.json"
  "$service" --state "$dir/state.json" --config "$dir/config.json" --ca-out "$dir/ca.pem" \
    --port-file "$dir/port" --capture-dir "$dir/captures" --max-seconds 240 >"$dir/service.log" 2>&1 &
  service_pids+=($!)
}
# The client of a case, set up for its service.
in_case() { # NAME COMMAND...
  local dir=$work/$1
  shift
  HOME=$dir/home XDG_RUNTIME_DIR=$dir/runtime "$@"
}
wait_for_port() { # NAME
  for _ in $(seq 200); do [ -s "$work/$1/port" ] && break; sleep 0.05; done
}
configure_client() { # NAME SERVER CA-FILE
  in_case "$1" "$cli" config set SERV_NAME "$2" >/dev/null
  in_case "$1" "$cli" config set CA_FILE "$3" >/dev/null
  in_case "$1" "$cli" config set USER_NAME cli@example.test >/dev/null
  in_case "$1" "$cli" config set SAVE_PASS 1 >/dev/null
  printf 'cli-secret\n' | in_case "$1" "$cli" config set USER_PASS >/dev/null
  in_case "$1" "$cli" config set TIMEOUT 1000 >/dev/null
}

closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# name | service action | fault | printed outcome | exit status. The action names the step of the
# send: authentication is the validation, transfer the upload, get_fax_status the status query.
# "refused" and "untrusted" are no faults of the service: nothing listens, or its authority is not
# trusted. An accepted fax is followed until it ends, so the status faults last two queries and
# the send then ends well.
cases=(
  "refused|authentication|refused|Cannot reach the fax service (connection refused).|1"
  "untrusted|authentication|untrusted|The fax service's certificate is not trusted.|1"
  "no answer at validation|authentication|{\"kind\": \"slow\", \"milliseconds\": 75000}|The fax service did not answer in time.|1"
  "cut at validation|authentication|{\"kind\": \"drop\"}|The connection to the fax service was interrupted.|1"
  "cut at upload|transfer|{\"kind\": \"drop\"}|The connection to the fax service was interrupted.|1"
  "cut at status|get_fax_status|{\"from\": 1, \"to\": 2, \"kind\": \"drop\"}|The connection to the fax service was interrupted.|0"
  "HTTP error at validation|authentication|{\"kind\": \"html\"}|The fax service sent a reply that could not be read.|1"
  "HTTP error at upload|transfer|{\"kind\": \"html\"}|The fax service sent a reply that could not be read.|1"
  "HTTP error at status|get_fax_status|{\"from\": 1, \"to\": 2, \"kind\": \"html\"}|The fax service sent a reply that could not be read.|0"
  "empty reply at validation|authentication|{\"kind\": \"empty\"}|The fax service sent a reply that could not be read.|1"
  "unreadable reply at upload|transfer|{\"kind\": \"raw\", \"body\": \"<API_RESULT><TRANSFER>\"}|The fax service sent a reply that could not be read.|1"
  "unreadable reply at status|get_fax_status|{\"from\": 1, \"to\": 2, \"kind\": \"raw\", \"body\": \"not xml\"}|The fax service sent a reply that could not be read.|0"
  "refusal at validation|authentication|{\"error\": 107}|#107 Wrong user name or password|1"
  "refusal at upload|transfer|{\"error\": 112}|#112 Unsupported document format|1"
  "refusal at status|get_fax_status|{\"from\": 1, \"to\": 2, \"error\": 200}|#200 Fax not found|0"
)
send_pids=()
for row in "${cases[@]}"; do
  IFS='|' read -r name action fault _ _ <<<"$row"
  case $fault in
  refused | untrusted) start_service "$name" "[]" ;;
  *) start_service "$name" "[{\"action\": \"$action\", ${fault#\{}]" ;;
  esac
done
for row in "${cases[@]}"; do
  IFS='|' read -r name action fault _ _ <<<"$row"
  wait_for_port "$name"
  server="127.0.0.1:$(cat "$work/$name/port")"
  ca=$work/$name/ca.pem
  [ "$fault" = refused ] && server="127.0.0.1:$closed_port"
  [ "$fault" = untrusted ] && ca=""
  configure_client "$name" "$server" "$ca"
  in_case "$name" "$cli" send "$work/letter.tif" --to +15550001 >"$work/$name/send.out" 2>&1 &
  send_pids+=($!)
done
i=0
for row in "${cases[@]}"; do
  IFS='|' read -r name action fault text status <<<"$row"
  wait "${send_pids[$i]}"
  got=$?
  i=$((i + 1))
  check "$name: exit status $status" test "$got" -eq "$status"
  check "$name: prints \"$text\"" grep -qF "$text" "$work/$name/send.out"
  if [ "$status" -eq 0 ]; then
    check "$name: the send still ends well" grep -qx "every recipient: OK" "$work/$name/send.out"
  else
    check "$name: the send does not claim delivery" test -z "$(grep 'every recipient: OK' "$work/$name/send.out")"
  fi
  check "$name: no temporary send folder is left" test -z "$(ls -A "$work/$name/runtime")"
done

# A send killed before it could clean up left its folder; the next send removes it, and only it.
true &
gone=$!
wait "$gone"
mkdir -p "$work/refused/runtime/send-$gone-AbC123" "$work/refused/runtime/send-$$-AbC123"
in_case refused "$cli" send "$work/letter.tif" --to +15550001 >/dev/null 2>&1
check "the next send removes the folder of a send that is gone" test ! -e "$work/refused/runtime/send-$gone-AbC123"
check "the folder of a send still running stays" test -d "$work/refused/runtime/send-$$-AbC123"

# SIGTERM and SIGHUP while the service keeps the validation waiting end the send as ^C does: at
# once, with the signal's status, the print job kept and nothing left in the private folder.
for signal in INT TERM HUP; do
  name=signal-$signal
  start_service "$name" '[{"action": "authentication", "kind": "slow", "milliseconds": 60000}]'
  wait_for_port "$name"
  configure_client "$name" "127.0.0.1:$(cat "$work/$name/port")" "$work/$name/ca.pem"
  spool=$(mktemp -d /tmp/lumidesk-spool-XXXXXX)
  job=$("$jobmaker" --out "$spool" --pages 2 --size 827x1169)
  job_files=$(ls "$spool")
  # A simple command, so that the signal goes to the program itself.
  HOME=$work/$name/home XDG_RUNTIME_DIR=$work/$name/runtime \
    "$cli" send "$job" --to +15550031 >"$work/$name/send.out" 2>&1 &
  pid=$!
  for _ in $(seq 400); do
    [ -n "$(ls "$work/$name/captures")" ] && break
    sleep 0.05
  done
  check "$name: the send has made its temporary folder" test -n "$(ls -A "$work/$name/runtime")"
  kill -"$signal" "$pid"
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  ended=yes
  kill -0 "$pid" 2>/dev/null && ended=no
  check "$name: the send ends at once" test "$ended" = yes
  [ "$ended" = yes ] || kill -9 "$pid"
  wait "$pid"
  got=$?
  check "$name: the send fails with the signal's status" test "$got" -eq $((128 + $(kill -l "$signal")))
  said="ended by SIG$signal"
  [ "$signal" = INT ] && said=interrupted
  check "$name: the send says how it ended" grep -qF "lumidesk-cli: $said;" "$work/$name/send.out"
  check "$name: the private temporary folder is clean" test -z "$(ls -A "$work/$name/runtime")"
  check "$name: the print job is kept" test "$(ls "$spool")" = "$job_files"
  check "$name: the kept job is named" grep -qF "kept for another send: $job" "$work/$name/send.out"
  check "$name: no converted document is left" test -z "$(ls "$work/$name/home" | grep '_res__')"
  rm -rf "$spool"
done

# Someone else has made the private temporary folder of the sending user first: the send is
# refused, naming the folder and the cause. Only root can play both users here.
if [ "$(id -u)" -eq 0 ]; then
  squatted_uid=54329
  squatted=/tmp/lumidesk-$squatted_uid
  if [ ! -e "$squatted" ]; then
    mkdir -m 0700 "$squatted"
    chmod 0755 "$work"
    mkdir -p "$work/squatted-home"
    chown "$squatted_uid:$squatted_uid" "$work/squatted-home"
    out=$(setpriv --reuid=$squatted_uid --regid=$squatted_uid --clear-groups \
      env -u XDG_RUNTIME_DIR HOME="$work/squatted-home" "$cli" send "$work/letter.tif" --to +15550001 2>&1)
    status=$?
    rmdir "$squatted"
    check "a squatted temporary folder fails the send" test "$status" -eq 1
    check "the refusal names the folder and its owner" \
      grep -qF "the private temporary folder $squatted belongs to another user (uid 0)" <<<"$out"
  fi
fi

finish
