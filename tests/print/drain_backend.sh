#!/bin/sh
# A queue device for tests: writes the document CUPS hands over to drained.pdf in the folder that
# its device URI names (kestro:/FOLDER), so a test can see what the backend would receive.
if [ $# -eq 0 ]; then
  echo 'direct kestro "Unknown" "Lumidesk test drain"'
  exit 0
fi
folder=${DEVICE_URI#*:}
if [ -z "$folder" ] || [ ! -d "$folder" ]; then
  echo "ERROR: no folder in device URI $DEVICE_URI" >&2
  exit 5
fi
if [ -n "$6" ]; then
  cat -- "$6" >"$folder/drained.part" || exit 1
else
  cat >"$folder/drained.part" || exit 1
fi
mv -- "$folder/drained.part" "$folder/drained.pdf"
