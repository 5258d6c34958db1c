#!/usr/bin/env bash
# Cover pages from the terminal: the sender block set with "config set", "cover" drawing designs
# and the user's own templates into a PNG, and a send with --cover against lumidesk-testservice:
# the service is told the pages with the cover, and the uploaded document starts with it.
set -uo pipefail
cli=$(realpath "$1")
service=$(realpath "$2")
jobmaker=$(realpath "$3")
work=$(mktemp -d)
service_pid=
spool=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null; fi
  rm -rf "$work" "${spool:-}"
}
trap cleanup EXIT
export HOME=$work/home
mkdir -p "$HOME" "$work/captures"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
source "$(dirname "$0")/check.sh"
cd "$work"

# The sender block is kept in the settings file, and shown with the rest.
for kv in "FROM_NAME=Anna Schmidt" "from_company=Schmidt & Partner" "FROM_FAX=4940555123" \
          "FROM_PHONE=4940555100" "FROM_EMAIL=anna@schmidt.example" "COVER_PAGE=1"; do
  "$cli" config set "${kv%%=*}" "${kv#*=}" >/dev/null
  check "config set ${kv%%=*}" test $? -eq 0
done
shown=$("$cli" config show)
check "config show lists the sender" grep -qx "  FROM_COMPANY = Schmidt & Partner" <<<"$shown"
check "config show lists the tick" grep -qx "  COVER_PAGE = 1" <<<"$shown"

# Every built-in design as a one-page picture at fax resolution.
for design in classic modern; do
  out=$("$cli" cover "$design" -o "$design.png" --to 4930123456 --subject 'Offer <&> {{to}}' 2>&1)
  check "cover $design exits 0" test $? -eq 0
  check "cover $design says where" grep -qx "cover: $work/$design.png" <<<"$out"
  check "cover $design is a 1728 x 2292 black-and-white PNG" \
    grep -q "PNG image data, 1728 x 2292, 1-bit" <<<"$(file "$design.png")"
  check "cover $design prints nothing but its line" test "$(wc -l <<<"$out")" -eq 1
done
out=$("$cli" cover classic -o long.png --message "$(printf 'word %.0s' $(seq 3000))" 2>&1)
check "a message too long is drawn cut" test $? -eq 0
check "and the user is told" grep -q "too long for one page" <<<"$out"

# The words of the built-in designs follow the language of the settings.
for lang in de ru en; do
  "$cli" config set LANG "$lang" >/dev/null
  "$cli" cover classic -o "classic-$lang.png" --to 4930123456 --subject 'Offer <&> {{to}}' >/dev/null 2>&1
  check "cover classic in $lang exits 0" test $? -eq 0
done
check "the German cover is not the English one" test "$(cmp -s classic-en.png classic-de.png; echo $?)" -eq 1
check "nor the Russian one" test "$(cmp -s classic-en.png classic-ru.png; echo $?)" -eq 1
check "in English again it is as before" cmp -s classic.png classic-en.png

# The user's own templates: a good one by name, one with an unknown field, a broken one.
covers=$HOME/.local/share/lumidesk/covers
mkdir -p "$covers"
cat >"$covers/letterhead.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1728 2292">
  <text x="200" y="300" font-size="80">{{from_name}} to {{to}} {{colour}}</text></svg>
SVG
printf '<svg xmlns="http://www.w3.org/2000/svg"><text>{{to}}</svg' >"$covers/broken.svg"
out=$("$cli" cover letterhead -o letterhead.png 2>&1)
check "a template of the user's by name" test $? -eq 0
check "its picture is there" test -s letterhead.png
out=$("$cli" cover "$covers/letterhead.svg" -o by-path.png 2>&1)
check "the same template by path" test $? -eq 0
check "gives the same picture" cmp -s letterhead.png by-path.png
out=$("$cli" cover broken -o broken.png 2>&1)
check "a template that does not parse is refused" test $? -eq 2
check "by its name, offering the built-in design" grep -q "template broken is not XML.*classic" <<<"$out"
check "and nothing is written" test ! -e broken.png
printf '<html><body>{{to}}</body></html>' >page.svg
out=$("$cli" cover page.svg -o page.png 2>&1)
check "a template without an svg root is refused" test $? -eq 2
check "saying so" grep -q "has no <svg> root element" <<<"$out"
out=$("$cli" cover nosuch -o x.png 2>&1)
check "an unknown design is refused" test $? -eq 2
check "naming the built-in ones" grep -q "built-in designs are classic, modern" <<<"$out"

# A send with the cover.
cat >"$work/state.json" <<'JSON'
{"accounts": {"cli@example.test": {"password": "cli-secret", "balance": 10.0,
  "preferences": {}, "address_book": []}}, "faxes": {}, "next_fax": 1001}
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

# The spool folder has no '.' in its path: the entries carry their page counts in their names.
spool=$(mktemp -d /tmp/lumidesk-spool-XXXXXX)
job=$("$jobmaker" --out "$spool" --pages 2 --size 827x1169 --title "Quarterly report")
document=$("$cli" convert "$job" --keep | sed -n 's/^document: //p')
check "a two-page document" test "$(tiffinfo "$document" 2>/dev/null | grep -c 'TIFF Directory')" -eq 2

out=$("$cli" send "$document" --to +15550001 --cover classic --subject "Quarterly report" \
      --message "Dear colleagues, the report." 2>&1)
check "a send with a cover exits 0" test $? -eq 0
check "three pages are sent" grep -q "Pages to send: 3" <<<"$out"
transfer=$(ls "$work/captures"/*-transfer.http 2>/dev/null | tail -1)
check "the service got the transfer" test -n "$transfer"
check "pagescount counts the cover" \
  python3 -c 'import sys; b=open(sys.argv[1],"rb").read(); sys.exit(0 if b"name=\"pagescount\"\r\n\r\n3\r\n" in b else 1)' "$transfer"
python3 - "$transfer" "$work/uploaded.tif" <<'PY'
import sys
body = open(sys.argv[1], "rb").read()
head = b'filename="image.tif"\r\nContent-Type: application/octet-stream\r\n\r\n'
start = body.index(head) + len(head)
end = body.index(b"\r\n----AaB03x", start)
open(sys.argv[2], "wb").write(body[start:end])
PY
check "the uploaded document has three pages" \
  test "$(tiffinfo "$work/uploaded.tif" 2>/dev/null | grep -c 'TIFF Directory')" -eq 3
# Page 2 and on are the document's pages; page 1 is none of them.
tiffcp -c none "$work/uploaded.tif,1" "$work/sent-2.tif" && tiffcp -c none "$document,0" "$work/doc-1.tif"
tiffcp -c none "$work/uploaded.tif,0" "$work/sent-1.tif"
check "page 2 is the document's page 1" cmp -s "$work/sent-2.tif" "$work/doc-1.tif"
check "page 1 is not" bash -c '! cmp -s "$1" "$2"' _ "$work/sent-1.tif" "$work/doc-1.tif"
check "the document with the cover is not left behind" \
  test -z "$(find "$HOME" /tmp/lumidesk-$(id -u) -name 'cover-*_res__*' 2>/dev/null)"

out=$("$cli" send "$document" --to +15550001 --cover classic \
      --message "$(printf 'word %.0s' $(seq 3000))" 2>&1)
check "a send whose message is cut on the cover is sent" test $? -eq 0
check "and the user is told" grep -q "too long for one page" <<<"$out"

out=$("$cli" send "$document" --to +15550001 --cover broken 2>&1)
check "a send with a broken template sends nothing" test $? -eq 2
check "and names it" grep -q "template broken is not XML" <<<"$out"
out=$("$cli" send "$document" --to +15550001 --subject "no design" 2>&1)
check "a subject without --cover is refused" test $? -eq 2

# A send's cover takes its words and numbers on the drawing program's input: a list longer than a
# command line may be (here 3 MB) is drawn, and an input cut short is refused, making nothing.
draw=$(dirname "$cli")/lumidesk-cli-draw
{ printf 'Offer\0Hello\0'; seq 4930000000 4930250000 | tr '\n' '\0'; } >"$work/words"
"$draw" cover-document "$document" 2 "$work/long-list.tif" classic <"$work/words"
check "a cover for a list longer than a command line is made" test $? -eq 0
check "in front of the document" \
  test "$(tiffinfo "$work/long-list.tif" 2>/dev/null | grep -c 'TIFF Directory')" -eq 3
printf 'Offer\0Hello' | "$draw" cover-document "$document" 2 "$work/cut.tif" classic >"$work/said"
check "an input cut short is refused" test $? -eq 2
check "and makes nothing" test ! -e "$work/cut.tif"

# The terminal program loads no Qt of its own: the drawing runs in lumidesk-cli-draw beside it.
check "lumidesk-cli loads no Qt" sh -c "! ldd '$cli' | grep -q libQt6"
# Without the drawing program the drawing commands say so, and a send with a cover sends nothing.
mkdir "$work/alone" && cp "$cli" "$work/alone/"
out=$("$work/alone/lumidesk-cli" cover classic -o "$work/alone.png" 2>&1)
check "cover without the drawing program fails" test $? -eq 1
check "and says why" grep -q "the drawing program lumidesk-cli-draw is neither beside" <<<"$out"
out=$("$work/alone/lumidesk-cli" send "$document" --to +15550001 --cover classic 2>&1)
check "a send with a cover but no drawing program sends nothing" test $? -eq 2
check "and says why" grep -q "nothing was sent: the drawing program lumidesk-cli-draw cannot be found" <<<"$out"

finish
