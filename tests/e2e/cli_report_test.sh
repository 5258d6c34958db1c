#!/usr/bin/env bash
# lumidesk-cli report: the proof of delivery of a send of the journal as a PDF, in the language of
# the settings, with page 1 of the kept document; without the kept document the PDF says so.
set -uo pipefail
cli=$1
jobmaker=$2
work=$(mktemp -d /tmp/lumireportXXXXXX) # no "." in the job's folders
trap 'rm -rf "$work"' EXIT
export HOME=$work/home LC_ALL=C.UTF-8
mkdir -p "$HOME" "$work/job"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
source "$(dirname "$0")/check.sh"
journal=$HOME/.local/share/lumidesk/journal.sqlite3
pdf_text() { pdftotext "$1" - | tr -s ' \n' '  '; }

"$cli" report 1 -o "$work/none.pdf" >"$work/out" 2>"$work/err"
check "an unknown send fails" test $? -eq 1
check "and says which" grep -q "has no send 1" "$work/err"
check "no PDF is left" test ! -e "$work/none.pdf"
"$cli" report >/dev/null 2>&1
check "no id is a usage error" test $? -eq 2
"$cli" report 1 >/dev/null 2>&1
check "no -o is a usage error" test $? -eq 2
check "the journal file exists now" test -f "$journal"

# A kept fax document, made as every fax document is made: a print job converted.
job=$("$jobmaker" --out "$work/job" --pages 2 --id 3 --size 827x1169)
document=$("$cli" convert "$job" --keep | sed -n 's/^document: //p')
check "a fax document to keep" test -f "$document"

# The send as the program records it: partly delivered, one recipient busy.
sqlite3 "$journal" <<SQL
INSERT INTO sends (id, started, ended, title, pages, sid, fax_id, state, login, kept_document)
  VALUES (1, 1797500000, 1797500400, 'Offer 2027', 2, 'ACME Berlin', 'FX-77', 'partly-delivered',
          'alice@example.com', '$document');
INSERT INTO recipients (send_id, position, number, contact_name, status_code, status_text, cost,
                        last_checked, final, service_status)
  VALUES (1, 0, '4930123456', 'Bob Baumann', 0, 'Successful', '0.12', 1797500300, 1, 'OK'),
         (1, 1, '4940987654', '', 1, 'Line busy', '', 1797500360, 1, 'BU');
INSERT INTO sends (id, started, title, pages, state, kept_document)
  VALUES (2, 1797600000, 'Gone', 1, 'failed', '$work/deleted.tif');
INSERT INTO recipients (send_id, position, number, status_code, status_text, final)
  VALUES (2, 0, '4989111222', 1, 'No answer', 1);
SQL

"$cli" report 1 -o "$work/en.pdf" >"$work/out" 2>"$work/err"
check "the proof is written" test $? -eq 0 -a -s "$work/en.pdf"
check "it names the file written" grep -qx "$work/en.pdf" "$work/out"
text=$(pdf_text "$work/en.pdf")
check "delivered, as the service reported it" grep -q "The fax service reported: Successful" <<<"$text"
check "busy, as the service reported it" grep -q "The fax service reported: Line busy" <<<"$text"
check "sender and SID" grep -q "Sender: alice@example.com (sender identification: ACME Berlin)" <<<"$text"
check "recipient name and cost" grep -q "Name: Bob Baumann The fax service reported: Successful Cost: 0.12" <<<"$text"
check "fax id" grep -q "Fax ID: FX-77" <<<"$text"
check "page 1 is pictured" test "$(pdfimages -list "$work/en.pdf" | tail -n +3 | wc -l)" = 1

"$cli" config set lang de >/dev/null
"$cli" report 1 -o "$work/de.pdf" >/dev/null 2>&1
text=$(pdf_text "$work/de.pdf")
check "in German as the settings choose" grep -q "Der Faxdienst meldete: Besetzt" <<<"$text"

"$cli" config set lang ru >/dev/null
"$cli" report 1 -o "$work/ru.pdf" >/dev/null 2>&1
text=$(pdf_text "$work/ru.pdf")
check "in Russian as the settings choose" grep -q "Факс-сервис сообщил: Успешно" <<<"$text"
"$cli" config set lang en >/dev/null

"$cli" report 2 -o "$work/gone.pdf" >"$work/out" 2>"$work/err"
check "a proof without the kept document is still written" test $? -eq 0 -a -s "$work/gone.pdf"
check "the terminal says the picture is missing" grep -q "is missing" "$work/err"
check "the PDF says so" grep -q "The kept copy of the document is missing" <<<"$(pdf_text "$work/gone.pdf")"
check "and holds no picture" test "$(pdfimages -list "$work/gone.pdf" | tail -n +3 | wc -l)" = 0

mkdir "$work/closed" && chmod 500 "$work/closed"
"$cli" report 1 -o "$work/closed/x.pdf" >/dev/null 2>"$work/err"
status=$?
if [ "$(id -u)" != 0 ]; then
  check "an unwritable place fails" test $status -eq 1
  check "and says why" grep -q "could not be written" "$work/err"
fi

# A journal that cannot be read is told as such, not as one without the send.
cp "$journal" "$work/journal.good"
sqlite3 "$journal" "DROP TABLE recipients"
"$cli" report 1 -o "$work/unread.pdf" >/dev/null 2>"$work/err"
check "an unreadable journal fails" test $? -eq 1
check "and says it cannot be read" grep -q "the journal of sent faxes cannot be read: .*recipients" "$work/err"
# A damaged journal moved aside is named, as history names it.
printf 'not a database at all, but long enough to look like a damaged file .......\n' >"$journal"
"$cli" report 1 -o "$work/moved.pdf" >/dev/null 2>"$work/err"
check "a damaged journal fails" test $? -eq 1
check "and says where it was moved" grep -q "was damaged; it was moved to $journal" "$work/err"
check "and that the new one has no such send" grep -q "has no send 1" "$work/err"

finish
