#!/usr/bin/env bash
# lumidesk as a screen reader meets it: on an X server, session bus and accessibility bus of the
# test's own, the program converts a print job and shows its main window; the walker opens
# Options, the contact book, the mass-fax list and a send to lumidesk-testservice through their
# accessible actions and fails on any focusable control without a name or with a role that is not
# a control's. Everything the test starts it ends, by process id.
set -uo pipefail
lumidesk=$(realpath "$1")
cli=$(realpath "$2")
service=$(realpath "$3")
jobmaker=$(realpath "$4")
walker=$(realpath "$5")
# No "." in the folder: the job maker refuses one in its spool path.
work=$(mktemp -d /tmp/lumidesk-a11y-XXXXXX)
xvfb_pid= bus_pid= service_pid= program_pid= launcher_pid= registry_pid=

stop() { # PID: ends a process of ours and waits for it
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
cleanup() {
  stop "$program_pid"
  # The registry goes first, while its bus is there to collect it; the accessibility bus launcher,
  # started by our session bus on the first request, ends its own bus with it.
  stop "$registry_pid"
  stop "$launcher_pid"
  stop "$bus_pid"
  stop "$service_pid"
  stop "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: python3-pyatspi is not installed"; exit 77; }

export HOME=$work/home
mkdir -p "$HOME" "$work/captures" "$work/spool" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME XDG_DATA_HOME http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY

# The X server picks a free display and names it on descriptor 3 once it listens.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$work/bus" 2>"$work/bus.log" &
bus_pid=$!
for _ in $(seq 200); do [ -s "$work/bus" ] && break; sleep 0.05; done
[ -s "$work/bus" ] || { echo "FAILED: no session bus"; cat "$work/bus.log"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

# Asking for the accessibility bus starts its launcher, and a first request on that bus the
# registry of the accessible applications; their process ids let us end them later.
connection_pid() { # BUS NAME
  dbus-send "$1" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$2" | awk '/uint32/ {print $2}'
}
a11y_bus=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress |
  sed -n 's/^ *string "\(.*\)"$/\1/p')
launcher_pid=$(connection_pid --session org.a11y.Bus)
dbus-send --bus="$a11y_bus" --print-reply --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry \
  org.freedesktop.DBus.Peer.Ping >/dev/null
registry_pid=$(connection_pid --bus="$a11y_bus" org.a11y.atspi.Registry)
[ -n "$a11y_bus" ] && [ -n "$launcher_pid" ] && [ -n "$registry_pid" ] ||
  { echo "FAILED: no accessibility bus"; exit 1; }

cat >"$work/state.json" <<'JSON'
{"accounts": {"reader@example.test": {"password": "reader-secret", "balance": 10.0,
  "preferences": {"REDIRECTION_TO_EMAIL": "OFF", "REDIRECTION_FILE_FORMAT": "PDF", "SMS_ALERT": "OFF",
                  "EMAIL_ALERT": "ON", "FAX_HEADER_STRING": "A11Y", "FAX_HEADER_EDITABLE": "1",
                  "SMS_NUMBER": ""},
  "address_book": []}},
 "faxes": {}, "next_fax": 1001}
JSON
echo '{"fax_seconds": 0, "price_per_page": 0.10}' >"$work/config.json"
"$service" --state "$work/state.json" --config "$work/config.json" --ca-out "$work/ca.pem" \
  --port-file "$work/port" --capture-dir "$work/captures" --max-seconds 300 >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "FAILED: the test service did not start"; cat "$work/service.log"; exit 1; }

"$cli" config set SERV_NAME "127.0.0.1:$(cat "$work/port")" >/dev/null
"$cli" config set CA_FILE "$work/ca.pem" >/dev/null
"$cli" config set USER_NAME reader@example.test >/dev/null
"$cli" config set SAVE_PASS 1 >/dev/null
printf 'reader-secret\n' | "$cli" config set USER_PASS >/dev/null
"$cli" config set TIMEOUT 1000 >/dev/null
"$cli" config set CLOSE_WND 0 >/dev/null
"$cli" config set SHOW_ADVANCED 1 >/dev/null
"$cli" contacts add +15550100 "Front desk" >/dev/null
"$cli" contacts add +15550101 "Accounts" >/dev/null

job=$("$jobmaker" --out "$work/spool" --pages 2 --per-image 2 --title "Screen reader")

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
  "$lumidesk" "$job" >"$work/lumidesk.log" 2>&1 &
program_pid=$!

/usr/bin/python3 "$walker" \
  "main=Telvane Lumidesk" "options=Options" "options_title=Options" "ok=OK" "close=Close" \
"contacts=Contact book" "contacts_title=Contact book" \
  "mass_fax=Mass fax list" "mass_fax_list=Open the mass fax list" "mass_fax_title=Mass fax list" \
  "number_field=Destination number 1" "number=+15550001" "send=Send" "sending_title=Sending fax"
status=$?

# The send reached its recipient, so the program ends once its windows are closed.
if [ "$status" -eq 0 ]; then
  for _ in $(seq 600); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$program_pid" 2>/dev/null; then
    echo "FAILED: lumidesk did not end after its windows were closed"
    status=1
  else
    wait "$program_pid"
    program_status=$?
    program_pid=
    [ "$program_status" -eq 0 ] || { echo "FAILED: lumidesk exited $program_status"; status=1; }
  fi
fi
if [ "$status" -ne 0 ]; then
  echo "--- lumidesk output"
  cat "$work/lumidesk.log"
fi
exit "$status"
