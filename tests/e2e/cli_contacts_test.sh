#!/usr/bin/env bash
# lumidesk-cli contacts add|edit|remove: each changes the contact book as the window's Apply does,
# on a book with a gap (fax3 missing, fax4 behind it) and the service's ids.
set -uo pipefail
cli=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
settings=$home/.config/lumidesk/app_config.ini
source "$(dirname "$0")/check.sh"
book() { iconv -f UTF-16 -t UTF-8 "$settings" | tr -d '\r' | sed -n '/^\[CONTACT_BOOK\]/,/^\[/p' | grep -v '^\[' | grep . | sort | tr '\n' ' '; }
start_book() {
  mkdir -p "$(dirname "$settings")"
  printf '\xff\xfe' >"$settings"
  printf '[CONTACT_BOOK]\r\nfax1=+15550001\r\nname1=Anna\r\nid1=11\r\nfax2=+15550002\r\nid2=12\r\nid3=13\r\nfax4=+15550004\r\nname4=Hidden\r\n' |
    iconv -f UTF-8 -t UTF-16LE >>"$settings"
}

start_book
check "add" "$cli" contacts add +15550005 "New one"
check "add appends after the book's last contact, writing name2 empty; fax4 and ids stay" \
  test "$(book)" = "fax1=+15550001 fax2=+15550002 fax3=+15550005 fax4=+15550004 id1=11 id2=12 id3=13 name1=Anna name2= name3=New one name4=Hidden "

start_book
check "add without a name" "$cli" contacts add +15550006
check "a contact added without a name has an empty name" grep -q "name3= " <<<"$(book)"

start_book
check "edit with a name" "$cli" contacts edit 2 +15550022 Bert
check "edit replaces number and name of the second contact" \
  test "$(book)" = "fax1=+15550001 fax2=+15550022 fax4=+15550004 id1=11 id2=12 id3=13 name1=Anna name2=Bert name4=Hidden "
check "edit without a name" "$cli" contacts edit 1 +15550011
check "a name left out keeps the current one" grep -q "fax1=+15550011 .*name1=Anna " <<<"$(book)"

start_book
check "remove the first" "$cli" contacts remove 1
check "remove moves the rest up and keeps every id and what lies behind the gap" \
  test "$(book)" = "fax1=+15550002 fax4=+15550004 id1=11 id2=12 id3=13 name1= name4=Hidden "

start_book
before=$(book)
"$cli" contacts remove 3 >/dev/null 2>&1
check "an index past the book (fax4 lies behind the gap) is refused" test $? -eq 1
"$cli" contacts edit 0 +1555 >/dev/null 2>&1
check "index 0 is refused" test $? -eq 1
"$cli" contacts add "" >/dev/null 2>&1
check "an empty number is refused" test $? -eq 1
"$cli" contacts edit x +1555 >/dev/null 2>&1
check "an index that is not a number is refused" test $? -eq 1
check "refused changes leave the file alone" test "$(book)" = "$before"
"$cli" contacts remove >/dev/null 2>&1
check "a verb without its index is a usage error" test $? -eq 2

finish
