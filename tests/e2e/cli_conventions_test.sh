#!/usr/bin/env bash
# lumidesk-cli keeps the terminal's conventions: help on standard output with status 0, the
# version, wrong use named with status 2 (unknown options, a field beyond the header's, a
# delimiter of more than one character, attempts out of range), convert taking what send takes,
# and a file that cannot be read named with its cause.
set -uo pipefail
cli=$(realpath "$1")
work=$(mktemp -d /tmp/lumidesk-e2e-XXXXXX) # no "." in the private folder
trap 'rm -rf "$work"' EXIT
export HOME=$work/home LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
unset XDG_CONFIG_HOME XDG_DATA_HOME
source "$(dirname "$0")/check.sh"
cd "$work" || exit 1

printf 'Name,Fax\nA,+1\n' >people.csv
gm convert -size 1728x40 xc:white xc:black -monochrome -compress Group3 letter.tif
gm convert -size 400x300 xc:white -fill black -draw 'rectangle 20,20 380,280' page.png
gm convert page.png page.pdf
gm convert page.png page.ps
mkfifo pipe.csv
mkdir folder.svg

# arguments (split at blanks) | exit status | stream the fragment is on | fragment
cases=(
  "--help|0|out|lumidesk-cli send DOCUMENT --to NUMBER"
  "-h|0|out|usage: lumidesk-cli config show"
  "help|0|out|lumidesk-cli help [COMMAND]"
  "help numbers|0|out|usage: lumidesk-cli numbers FILE"
  "--version|0|out|lumidesk-cli "
  "send --help|0|out|--attempts is 1 to 10"
  "config --help|0|out|lumidesk-cli config set KEY VALUE"
  "check --help|0|out|usage: lumidesk-cli check"
  "prefs --help|0|out|usage: lumidesk-cli prefs show"
  "contacts --help|0|out|usage: lumidesk-cli contacts list"
  "convert -h|0|out|usage: lumidesk-cli convert DOCUMENT"
  "numbers --help|0|out|usage: lumidesk-cli numbers FILE"
  "report --help|0|out|usage: lumidesk-cli report ID"
  "history --help|0|out|usage: lumidesk-cli history"
  "resend --help|0|out|usage: lumidesk-cli resend ID"
  "cover --help|0|out|usage: lumidesk-cli cover NAME"
  "|2|err|usage: lumidesk-cli"
  "--bogus|2|err|lumidesk-cli: unknown option --bogus"
  "bogus|2|err|lumidesk-cli: unknown command bogus"
  "send letter.tif --to +1 --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "send letter.tif --to|2|err|lumidesk-cli: --to needs a value"
  "convert page.pdf --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "numbers people.csv --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "history --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "config --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "cover classic -o x.png --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "check --bogus|2|err|lumidesk-cli: unknown option --bogus"
  "numbers people.csv --field 3|2|err|people.csv has 2 fields in its header, not 3:"
  "numbers people.csv --field 3|2|err|  2  Fax"
  "numbers people.csv --field 2 --delimiter ;;|2|err|--delimiter takes one character or TAB, not \";;\""
  "send letter.tif --to +1 --attempts 11|2|err|--attempts takes a number from 1 to 10, not \"11\""
  "send letter.tif --to +1 --attempts 0|2|err|--attempts takes a number from 1 to 10, not \"0\""
  "convert page.pdf|0|out|pages: 1"
  "convert page.ps|0|out|pages: 1"
  "convert page.png|0|out|pages: 1"
  "convert people.csv|1|err|is neither a print job file, a PDF, a PostScript file nor a picture"
  "numbers pipe.csv --field 2|1|err|pipe.csv cannot be read: it is not a regular file"
  "send letter.tif --numbers-file pipe.csv|2|err|the numbers file pipe.csv cannot be read: it is not a regular file"
  "cover folder.svg -o x.png|2|err|cannot be read: Is a directory"
)
for row in "${cases[@]}"; do
  IFS='|' read -r args status stream fragment <<<"$row"
  read -ra argv <<<"$args"
  timeout 60 "$cli" "${argv[@]}" >out 2>err </dev/null
  got=$?
  check "$args: exits $status" test "$got" = "$status"
  check "$args: $stream has \"$fragment\"" grep -qF -- "$fragment" "$stream"
  # Help goes to standard output alone; wrong use leaves standard output empty.
  if [ "$status" = 2 ]; then check "$args: nothing on standard output" test ! -s out; fi
done

finish
