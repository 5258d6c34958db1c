#!/usr/bin/env bash
# lumidesk-cli numbers: the numbers "Add from file" of the mass fax list takes, over the same cases
# as the window: lines with their spaces, CR LF, duplicates in any ASCII case, the quoted delimiter
# of a CSV, the empty delimiter, a CSV without a line feed, ".txt" anywhere in the path, UTF-16.
set -uo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home LC_ALL=C.UTF-8
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
source "$(dirname "$0")/check.sh"

# numbers EXPECTED ARGS...: the verb succeeds and prints exactly EXPECTED (lines given with \n).
numbers() {
  local expected=$1
  shift
  local out
  out=$("$cli" numbers "$@" 2>"$work/err") || return 1
  [ "$out" = "$(printf "$expected")" ]
}
# refused LISTED ARGS...: the verb fails, prints no numbers and names exactly the entries LISTED
# (lines "  POSITION: "ENTRY"", given with \n) as ones that cannot be fax numbers.
refused() {
  local expected=$1
  shift
  "$cli" numbers "$@" >"$work/out" 2>"$work/err"
  [ $? -eq 1 ] && [ ! -s "$work/out" ] && grep -q 'cannot be fax numbers' "$work/err" &&
    [ "$(grep '^  ' "$work/err")" = "$(printf "$expected")" ]
}

printf '1\r\n\r\n2\n1' >"$work/digits.txt"
check "empty lines skipped, a repeat skipped" numbers '1\n2' "$work/digits.txt"
printf 'a\r\n\r\nb\nA' >"$work/clip.txt"
check "letters are refused by name, A is a again" refused '  1: "a"\n  2: "b"' "$work/clip.txt"

printf ' 123\n123\n   \n' >"$work/spaces.txt"
check "leading space and a line of spaces are numbers" numbers ' 123\n123\n   ' "$work/spaces.txt"

printf 'Name;Fax\r\nSmith;1111\r\n"Doe; J";2222\r\n' >"$work/people.csv"
check "quoted semicolon stays in the first field" numbers '1111\n2222' "$work/people.csv" --field 2 --delimiter ';'
check "field 1 drops the quotes" refused '  1: "Smith"\n  2: "Doe; J"' "$work/people.csv" --field 1 --delimiter ';'

printf 'Name,Fax\nA,+1\nB,+2\n' >"$work/comma.csv"
check "empty delimiter is a comma" numbers '+1\n+2' "$work/comma.csv" --field 2 --delimiter ''
check "no delimiter is a comma" numbers '+1\n+2' "$work/comma.csv" --field 2

printf 'Name\tFax\nA\t+7\n' >"$work/tabs.csv"
check "TAB names the tab" numbers '+7' "$work/tabs.csv" --field 2 --delimiter TAB

printf 'Name,Fax\r1,2\r3,4' >"$work/nolf.csv"
out=$("$cli" numbers "$work/nolf.csv" --field 2)
check "a CSV without a line feed gives nothing" test $? -eq 0 -a -z "$out"

printf 'Name,Fax\n x,1\n' >"$work/numbers.TXT"
check "numbers.TXT is CSV" numbers '1' "$work/numbers.TXT" --field 2
mkdir -p "$work/old.txt"
printf 'Name,Fax\n x,1\n' >"$work/old.txt/data.csv"
check "data.csv in old.txt is lines" refused '  1: "Name,Fax"\n  2: " x,1"' "$work/old.txt/data.csv" --field 2

printf 'Name;Fax\n' >"$work/long.csv"
printf "%0257d;+4930123\n" 0 >>"$work/long.csv"
check "a late field of a long line is whole" numbers '+4930123' "$work/long.csv" --field 2 --delimiter ';'
printf '\xef\xbb\xbf+1\n+1\n+(49) 30-1.2\n' >"$work/marked.txt"
check "a UTF-8 mark is no part of the first number" numbers '+1\n+(49) 30-1.2' "$work/marked.txt"
printf 'Fax\nabc-not-a-number\n+1\n12x\n' >"$work/bad.csv"
check "a CSV's bad entries are named" refused '  1: "abc-not-a-number"\n  3: "12x"' "$work/bad.csv" --field 1
printf '+1\n' >"$work/huge.txt"
truncate -s $((64 * 1024 * 1024 + 1)) "$work/huge.txt"
"$cli" numbers "$work/huge.txt" >"$work/out" 2>"$work/err"
check "a file over 64 MiB fails" test $? -eq 1
check "and says so, naming the file" grep -qF "$work/huge.txt is larger than 64 MiB" "$work/err"

"$cli" numbers "$work/comma.csv" >"$work/out" 2>"$work/err"
check "a CSV without --field fails" test $? -ne 0
check "it lists the header's fields" grep -q '^  2  Fax$' "$work/err"
check "and prints no numbers" test ! -s "$work/out"

printf '\xff\xfe1\x002\x00\n\x00' >"$work/wide.txt"
"$cli" numbers "$work/wide.txt" >"$work/out" 2>"$work/err"
check "a UTF-16 file fails" test $? -ne 0
check "as Unsupported file format" grep -qx "Unsupported file format" "$work/err"

"$cli" numbers "$work/missing.txt" >/dev/null 2>"$work/err"
check "a missing file fails" test $? -eq 1
check "it is named with the cause" grep -qx "$work/missing.txt cannot be opened: No such file or directory" "$work/err"
mkdir "$work/folder.txt"
"$cli" numbers "$work/folder.txt" >/dev/null 2>"$work/err"
check "a folder is named as one" grep -qx "$work/folder.txt cannot be opened: Is a directory" "$work/err"
check "a file named relative to the starting folder is read" \
  test "$(cd "$work" && "$cli" numbers people.csv --field 2 --delimiter ';')" = "$(printf '1111\n2222')"
"$cli" numbers "$work/comma.csv" --field 0 >/dev/null 2>&1
check "field 0 is refused" test $? -eq 2

# What it prints is a numbers file as the mass fax list writes it: each number ends with a line feed.
"$cli" numbers "$work/people.csv" --field 2 --delimiter ';' >"$work/list.txt"
check "the output ends each number with a line feed" \
  test "$(od -An -c "$work/list.txt" | tr -s ' ')" = " 1 1 1 1 \n 2 2 2 2 \n"

finish
