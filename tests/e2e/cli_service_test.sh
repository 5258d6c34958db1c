#!/usr/bin/env bash
# lumidesk-cli against lumidesk-testservice on loopback: the connection check, a send to three
# numbers, a print job converted and sent, a numbers file, refused input, preferences and the
# address book; sends that get no reply (nothing listening, untrusted certificates, ^C while the
# service keeps the request waiting) and the print job they keep.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
jobmaker=$(realpath "$3")
work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home
mkdir -p "$HOME" "$work/captures"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"

cat >"$work/state.json" <<'JSON'
{"accounts": {"cli@example.test": {"password": "cli-secret", "balance": 10.0,
  "preferences": {"REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
                  "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "CLI", "FAX_HEADER_EDITABLE": "1",
                  "SMS_NUMBER": ""},
  "address_book": [{"id": "1", "number": "+15550100", "name": "Front desk"},
                   {"id": "2", "number": "+15550101", "name": "Accounts"}]}},
 "faxes": {}, "next_fax": 1001}
JSON
echo '{"fax_seconds": 0, "price_per_page": 0.10}' >"$work/config.json"
"$service" --state "$work/state.json" --config "$work/config.json" --ca-out "$work/ca.pem" \
  --port-file "$work/port" --capture-dir "$work/captures" --max-seconds 120 >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

"$cli" config set SERV_NAME "127.0.0.1:$port" >/dev/null
"$cli" config set CA_FILE "$work/ca.pem" >/dev/null
"$cli" config set USER_NAME cli@example.test >/dev/null
"$cli" config set SAVE_PASS 1 >/dev/null
printf 'cli-secret\n' | "$cli" config set USER_PASS >/dev/null
"$cli" config set TIMEOUT 1000 >/dev/null

out=$("$cli" check 2>&1)
check "check accepts the saved credentials" test $? -eq 0
check "check says OK" grep -qx "OK" <<<"$out"

gm convert -size 1728x40 xc:white xc:black xc:white -monochrome -compress Group3 "$work/letter.tif"
out=$("$cli" send "$work/letter.tif" --to +15550001 --to +15550002 --to +15550003 --sid "CLI TEST" 2>&1)
check "a send to three numbers exits 0" test $? -eq 0
check "the send shows the fax id" grep -q "Fax ID: F1001" <<<"$out"
check "the send shows three pages to three numbers" grep -q "Pages to send: 9" <<<"$out"
check "every recipient is shown delivered" test "$(grep -c 'Successful' <<<"$out")" -ge 5
check "the total cost" grep -q "Total cost: 0.90" <<<"$out"

printf '+15550011\n+15550012\n' >"$work/numbers.txt"
out=$(cd "$work" && "$cli" send letter.tif --numbers-file numbers.txt --no-report 2>&1)
check "a send to a numbers file (relative paths) exits 0" test $? -eq 0
check "the numbers file shows as one row" grep -q "Numbers from the mass fax list" <<<"$out"
check "three pages to the two numbers of the file" grep -q "Pages to send: 6" <<<"$out"
check "the service received the list and NOT_AT_ALL" \
  grep -q '"attach": "NOT_AT_ALL"' "$work/state.json"

# The numbers verb's output is a numbers file as it stands.
printf 'Name;Fax\r\nSmith;+15550021\r\n"Doe; J";+15550022\r\n' >"$work/people.csv"
"$cli" numbers "$work/people.csv" --field 2 --delimiter ';' >"$work/from-csv.txt"
out=$("$cli" send "$work/letter.tif" --numbers-file "$work/from-csv.txt" --no-report 2>&1)
check "numbers taken from a CSV are sent as a numbers file" test $? -eq 0
check "the service has both of its recipients" \
  test "$(grep -c -e '+15550021' -e '+15550022' "$work/state.json")" -ge 2

requests_before=$(ls "$work/captures" | wc -l)
out=$("$cli" send "$work/letter.tif" --to +15550001 --to abc-not-a-number 2>&1)
check "a number with letters fails the send" test $? -eq 2
check "the refusal names it" grep -qF '2: "abc-not-a-number"' <<<"$out"
printf '+15550011\nFax 2\n' >"$work/bad-numbers.txt"
out=$("$cli" send "$work/letter.tif" --numbers-file "$work/bad-numbers.txt" 2>&1)
check "a numbers file with letters fails the send" test $? -eq 2
check "the refusal names the entry" grep -qF '2: "Fax 2"' <<<"$out"
check "nothing reached the service" test "$(ls "$work/captures" | wc -l)" = "$requests_before"
# Attempts outside the main window's range are refused before anything is uploaded.
for attempts in 0 11 99; do
  "$cli" send "$work/letter.tif" --to +15550031 --attempts $attempts --again >/dev/null 2>&1
  check "--attempts $attempts is wrong use" test $? -eq 2
done
check "no attempts out of range reached the service" test "$(ls "$work/captures" | wc -l)" = "$requests_before"

out=$("$cli" send "$work/letter.tif" --to 12 2>&1)
check "an invalid number fails the send" test $? -eq 1
check "the refusal is shown with its code" grep -q "#104 Invalid destination number" <<<"$out"

printf 'not a fax\n' >"$work/notes.txt"
out=$("$cli" send "$work/notes.txt" --to +15550001 2>&1)
check "a file that is neither a document nor a job is refused" test $? -eq 2
check "the refusal says what the file is not" grep -q "neither a fax document" <<<"$out"

# A PDF is made into a job of its own, converted and sent; the user's file stays, nothing else does.
printf '%%!PS\n1 1 2 { 72 72 200 200 rectfill showpage } for\n' >"$work/offer.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/offer.pdf" "$work/offer.ps"
sum_before=$(sha256sum <"$work/offer.pdf")
out=$("$cli" send "$work/offer.pdf" --to +15550031 2>&1)
check "a PDF is sent" test $? -eq 0
check "the fax has the PDF's two pages" grep -q "Pages to send: 2" <<<"$out"
check "the PDF itself is untouched" test "$(sha256sum <"$work/offer.pdf")" = "$sum_before"
check "no job of the PDF is left" sh -c "! ls -d '${XDG_RUNTIME_DIR:-/tmp/lumidesk-$(id -u)}'/document-* 2>/dev/null"
printf '%%PDF-1.4\n1 0 obj << /Type /Catalog >>\nendobj\n%%%%EOF\n' >"$work/broken.pdf"
out=$("$cli" send "$work/broken.pdf" --to +15550031 2>&1)
check "a PDF that cannot be rendered fails the send" test $? -eq 1
check "the failure names the cause" grep -q "Ghostscript could not render" <<<"$out"

# A print job is converted first, sent, and its files (images, job file, document) deleted after.
# The spool folder has no '.' in its path: the entries carry their page counts in their names.
spool=$(mktemp -d /tmp/lumidesk-spool-XXXXXX)
job=$("$jobmaker" --out "$spool" --pages 4 --per-image 2 --size 827x1169)
out=$("$cli" send "$job" --to +15550021 2>&1)
check "a print job is converted and sent" test $? -eq 0
check "the converted document has the job's four pages" grep -q "Pages to send: 4" <<<"$out"
check "the job's files are gone after the send" test -z "$(ls -A "$spool")"
check "the converted document is gone after the send" test -z "$(ls "$HOME" | grep '_res__')"
rm -rf "$spool"
"$cli" send "$work/letter.tif" --to 1 --to 2 --to 3 --to 4 >/dev/null 2>&1
check "four --to are refused" test $? -eq 2
out=$(cd "$work" && "$cli" send missing.tif --to +15550001 2>&1)
check "a document that cannot be opened is refused (exit 2)" test $? -eq 2
check "it is named with the cause" grep -qx "lumidesk-cli: cannot open the document missing.tif: No such file or directory" <<<"$out"
out=$(cd "$work" && "$cli" send letter.tif --numbers-file missing.txt 2>&1)
check "a numbers file that cannot be opened is refused (exit 2)" test $? -eq 2
check "it is named with the cause too" grep -qx "lumidesk-cli: cannot open the numbers file missing.txt: No such file or directory" <<<"$out"

out=$("$cli" prefs set header "Night shift" sms-number +15550199 2>&1)
check "prefs set saves the preferences" test $? -eq 0
out=$("$cli" prefs show 2>/dev/null)
check "prefs show reads them back" grep -q "header       = Night shift" <<<"$out"
check "prefs show shows the sms number" grep -q "sms-number   = +15550199" <<<"$out"

out=$("$cli" contacts sync 2>/dev/null)
check "contacts sync exits 0" test $? -eq 0
check "contacts sync prints the service's book" grep -q $'+15550101\tAccounts' <<<"$out"
out=$("$cli" contacts list 2>/dev/null)
check "contacts list shows the stored book" grep -q $'+15550100\tFront desk' <<<"$out"

# A send that gets no reply names the cause, shows no success, fails, and keeps the print job for
# another send. The job's files stay through every failed attempt below.
spool=$(mktemp -d /tmp/lumidesk-spool-XXXXXX)
job=$("$jobmaker" --out "$spool" --pages 2 --size 827x1169)
job_files=$(ls "$spool")
failed_send() { # DESCRIPTION EXPECTED-TEXT
  out=$("$cli" send "$job" --to +15550031 2>&1)
  check "$1: the send fails" test $? -ne 0
  check "$1: the cause is printed" grep -qF "$2" <<<"$out"
  check "$1: nothing reads as a success" test "$(grep -c 'Successful' <<<"$out")" -eq 0
  check "$1: the job's files stay" test "$(ls "$spool")" = "$job_files"
  check "$1: the kept job is named" grep -qF "kept for another send: $job" <<<"$out"
  check "$1: no converted document is left" test -z "$(ls "$HOME" | grep '_res__')"
}
closed_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$cli" config set SERV_NAME "127.0.0.1:$closed_port" >/dev/null
failed_send "nothing listening" "Cannot reach the fax service (connection refused)."
out=$("$cli" check 2>&1)
check "check against nothing listening fails" test $? -ne 0
check "check names the cause, not the credentials" \
  grep -qx "Cannot reach the fax service (connection refused)." <<<"$out"
"$cli" config set SERV_NAME "127.0.0.1:$port" >/dev/null

"$cli" config set CA_FILE "" >/dev/null # the system's authorities do not know the service's
failed_send "certificate of an unknown authority" "The fax service's certificate is not trusted."
# A service whose certificate, from an authority we trust, names another host.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/other-ca.key" -out "$work/other-ca.pem" \
  -days 2 -subj "/CN=Other test authority" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout "$work/elsewhere.key" -out "$work/elsewhere.csr" \
  -subj "/CN=elsewhere.test" 2>/dev/null
printf 'subjectAltName=DNS:elsewhere.test\n' >"$work/elsewhere.ext"
openssl x509 -req -in "$work/elsewhere.csr" -CA "$work/other-ca.pem" -CAkey "$work/other-ca.key" \
  -CAcreateserial -out "$work/elsewhere.pem" -days 2 -extfile "$work/elsewhere.ext" 2>/dev/null
mkdir -p "$work/elsewhere"
"$service" --state "$work/elsewhere/state.json" --config "$work/elsewhere/config.json" \
  --ca-out "$work/elsewhere/ca.pem" --port-file "$work/elsewhere/port" --max-seconds 60 \
  --cert "$work/elsewhere.pem" --key "$work/elsewhere.key" --ca "$work/other-ca.pem" \
  >"$work/elsewhere/service.log" 2>&1 &
elsewhere_pid=$!
for _ in $(seq 100); do [ -s "$work/elsewhere/port" ] && break; sleep 0.05; done
"$cli" config set SERV_NAME "127.0.0.1:$(cat "$work/elsewhere/port")" >/dev/null
"$cli" config set CA_FILE "$work/other-ca.pem" >/dev/null
failed_send "certificate for another name" "The fax service's certificate is not trusted."
kill "$elsewhere_pid" 2>/dev/null
wait "$elsewhere_pid" 2>/dev/null
"$cli" config set SERV_NAME "127.0.0.1:$port" >/dev/null
"$cli" config set CA_FILE "$work/ca.pem" >/dev/null

# ^C while the service keeps the request waiting: the send ends at once, not when the service
# answers (a minute later), and fails.
echo '{"fax_seconds": 0, "faults": [{"action": "authentication", "kind": "slow", "milliseconds": 60000}]}' \
  >"$work/config.json"
before=$(ls "$work/captures" | grep -c authentication)
"$cli" send "$job" --to +15550031 >"$work/interrupted.out" 2>&1 &
send_pid=$!
for _ in $(seq 400); do
  [ "$(ls "$work/captures" | grep -c authentication)" -gt "$before" ] && break
  sleep 0.05
done
kill -INT "$send_pid"
for _ in $(seq 300); do kill -0 "$send_pid" 2>/dev/null || break; sleep 0.05; done
ended=yes
kill -0 "$send_pid" 2>/dev/null && ended=no
check "^C ends a send whose request is in flight" test "$ended" = yes
[ "$ended" = yes ] || kill "$send_pid"
wait "$send_pid"
check "^C fails the send" test $? -ne 0
check "^C keeps the job's files" test "$(ls "$spool")" = "$job_files"
echo '{"fax_seconds": 0, "price_per_page": 0.10}' >"$work/config.json"

out=$("$cli" send "$job" --to +15550031 2>&1)
check "the kept job is sent" test $? -eq 0
check "the job's files are gone once every recipient has the fax" test -z "$(ls -A "$spool")"
rm -rf "$spool"

printf 'wrong\n' | "$cli" config set USER_PASS >/dev/null
out=$("$cli" check 2>&1)
check "check with a wrong password exits 1" test $? -eq 1
check "check names the refusal" grep -q "Wrong user name or password" <<<"$out"

finish
