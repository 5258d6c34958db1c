#!/usr/bin/env bash
# lumidesk-cli convert: a print job made by lumidesk-jobmaker becomes one fax document that
# libtiff reads as pages of 1728x2292, Group 3 2-D, 600 dpi; the job's files are deleted unless
# --keep; two conversions at once keep to their own files, and two of one job never mix; pages
# that change colour at every pixel arrive; an image cut short fails the conversion with its cause.
set -uo pipefail
cli=$1
jobmaker=$2
root=$(mktemp -d /tmp/lumidesk-e2e-XXXXXX)
trap 'rm -rf "$root"' EXIT
export HOME=$root/home
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR
mkdir -p "$HOME" "$root/a" "$root/b" "$root/c" "$root/d" "$root/e" "$root/f" "$root/g"
source "$(dirname "$0")/check.sh"
fax_pages() { tiffinfo "$1" 2>/dev/null | grep -c "Image Width: 1728 Image Length: 2292"; }
all_pages_g3_2d() {
  local n=$1 file=$2
  [ "$(tiffinfo "$file" 2>/dev/null | grep -c 'Compression Scheme: CCITT Group 3')" = "$n" ] &&
    [ "$(tiffinfo "$file" 2>/dev/null | grep -c 'Group 3 Options: 2-d encoding')" = "$n" ] &&
    [ "$(tiffinfo "$file" 2>/dev/null | grep -c 'Resolution: 600, 600 pixels/inch')" = "$n" ]
}

job=$("$jobmaker" --out "$root/a" --pages 5 --per-image 2 --id 3 --size 827x1169)
out=$("$cli" convert "$job" --threshold --keep)
document=$(sed -n 's/^document: //p' <<<"$out")
check "prints the page count" grep -qx "pages: 5" <<<"$out"
check "the document lies in the home folder" test "$(dirname "$document")" = "$HOME"
check "the document is named by its page count" grep -q "_res__5.tif$" <<<"$document"
check "libtiff reads 5 fax pages" test "$(fax_pages "$document")" = 5
check "every page is Group 3 with 2-D coding at 600 dpi" all_pages_g3_2d 5 "$document"
check "--keep keeps the images and the job file" test -e "$root/a/job_3_1" -a -e "$root/a/job_3_3" -a -e "$job"
check "no page file is left beside the images" test "$(ls "$root/a" | wc -l)" = 4

out=$("$cli" convert "$job" --dither)
document=$(sed -n 's/^document: //p' <<<"$out")
check "dithered: 5 pages" test "$(fax_pages "$document")" = 5
check "without --keep the images are deleted" test ! -e "$root/a/job_3_1" -a ! -e "$root/a/job_3_3"
check "without --keep the job file is deleted" test ! -e "$job"
check "the document printed is kept" test -e "$document"
check "the job's folder is empty" test -z "$(ls "$root/a")"

# Two print jobs converted at once: each instance has a work base of its own.
job_b=$("$jobmaker" --out "$root/b" --pages 3 --id 4 --size 827x1169 --lf)
job_c=$("$jobmaker" --out "$root/c" --pages 4 --per-image 1 --id 5 --size 827x1169)
"$cli" convert "$job_b" --keep >"$root/out_b" &
pid_b=$!
"$cli" convert "$job_c" --keep >"$root/out_c" &
pid_c=$!
wait $pid_b
status_b=$?
wait $pid_c
status_c=$?
doc_b=$(sed -n 's/^document: //p' "$root/out_b")
doc_c=$(sed -n 's/^document: //p' "$root/out_c")
check "both conversions succeed" test "$status_b$status_c" = 00
check "they name different documents" test "$doc_b" != "$doc_c"
check "the first has its 3 pages" test "$(fax_pages "$doc_b")" = 3
check "the second has its 4 pages" test "$(fax_pages "$doc_c")" = 4

# A page of mid grey, dithered, changes colour at nearly every pixel: it still arrives whole.
{ printf 'P5\n1728 2292\n255\n'; head -c $((1728 * 2292)) /dev/zero | tr '\0' '\200'; } >"$root/d/job_6_1"
printf 'kestro\r\n%s\r\n' "$root/d/job_6_1__page_numbers__1" | iconv -t UTF-16LE >"$root/d/grey__ps__6"
out=$("$cli" convert "$root/d/grey__ps__6" --dither --keep)
document=$(sed -n 's/^document: //p' <<<"$out")
check "a dithered grey page arrives" test "$(fax_pages "$document")" = 1
check "it decodes without error" test "$(tiffinfo -D "$document" 2>&1 | grep -ci error)" = 0
check "the document is the user's alone" test "$(stat -c %a "$document")" = 600

# An image cut short: the conversion fails and says why, instead of a short document.
job=$("$jobmaker" --out "$root/e" --pages 3 --per-image 1 --id 7 --size 827x1169)
documents_before=$(ls "$HOME" | grep -c _res__)
truncate -s $(($(stat -c %s "$root/e/job_7_2") / 2)) "$root/e/job_7_2"
"$cli" convert "$job" --keep >"$root/out_e" 2>"$root/err_e"
check "a cut image fails the conversion (exit 1)" test $? -eq 1
check "the cause is told" grep -q "could not be converted: only 2 of its 3 pages" "$root/err_e"
check "no document is offered" test ! -s "$root/out_e"
check "no short document is left" test "$(ls "$HOME" | grep -c _res__)" = "$documents_before"

# Two conversions of one job at once never mix their pages: each makes the whole document or is
# refused with a message.
job=$("$jobmaker" --out "$root/f" --pages 9 --per-image 3 --id 8 --size 827x1169)
for round in 1 2 3; do
  made=0
  "$cli" convert "$job" --keep >"$root/out_f1" 2>"$root/err_f1" &
  pid_1=$!
  "$cli" convert "$job" --keep >"$root/out_f2" 2>"$root/err_f2" &
  pid_2=$!
  wait $pid_1
  status_1=$?
  wait $pid_2
  status_2=$?
  for n in 1 2; do
    status=status_$n
    if [ "${!status}" = 0 ]; then
      made=$((made + 1))
      document=$(sed -n 's/^document: //p' "$root/out_f$n")
      check "round $round run $n: the whole document" test "$(fax_pages "$document")" = 9 -a \
        "$(tiffinfo -D "$document" 2>&1 | grep -ci error)" = 0
    else
      check "round $round run $n: refused with a message" grep -q "already being converted" "$root/err_f$n"
    fi
  done
  check "round $round: no page file is left" test "$(ls "$root/f" | wc -l)" = 4
  check "round $round: at least one run made the document" test "$made" -ge 1
done

printf 'kestro\r\n' | iconv -t UTF-16LE >"$root/b/empty__ps__9"
"$cli" convert "$root/b/empty__ps__9" >/dev/null 2>&1
check "a job without entries makes no document (exit 1)" test $? -eq 1
echo "just text" >"$root/b/letter"
"$cli" convert "$root/b/letter" >/dev/null 2>&1
check "a file that is no job is refused (exit 1)" test $? -eq 1
"$cli" convert >/dev/null 2>&1
check "no job file is a usage error (exit 2)" test $? -eq 2

# A job named relative to the folder the program was started in, not to the program's folder.
job=$("$jobmaker" --out "$root/g" --pages 2 --per-image 1 --id 10 --size 827x1169)
out=$(cd "$root/g" && "$cli" convert "$(basename "$job")" --keep)
check "a relative job is converted from the starting folder" grep -qx "pages: 2" <<<"$out"
out=$(cd "$root" && "$cli" convert "g/$(basename "$job")")
check "a relative path through a subfolder too" grep -qx "pages: 2" <<<"$out"
check "and its files are deleted afterwards" test ! -e "$job" -a ! -e "$root/g/job_10_1"
(cd "$root/g" && "$cli" convert missing__ps__11) >/dev/null 2>"$root/err_g"
check "a job that cannot be opened fails (exit 1)" test $? -eq 1
check "it is named with the cause" grep -qx "lumidesk-cli: cannot open missing__ps__11: No such file or directory" "$root/err_g"
"$cli" convert "$root/g" >/dev/null 2>"$root/err_g"
check "a folder is no job either" grep -qx "lumidesk-cli: cannot open $root/g: Is a directory" "$root/err_g"

finish
