# Sourceable: a CUPS scheduler of the caller's own under a temporary folder, reached through a
# domain socket only, so tests never touch the system's cupsd, its queues or the network.
#
#   private_cupsd_start BACKEND_FILE [BACKEND_NAME]
#       Starts cupsd (as root) with BACKEND_FILE installed as backend BACKEND_NAME (default: the
#       file's name), waits until it answers and exports CUPS_SERVER (the socket path). Sets
#       PRIVATE_CUPSD_DIR, PRIVATE_CUPSD_SOCKET, PRIVATE_CUPSD_LOG and PRIVATE_CUPSD_PID.
#       PRIVATE_CUPSD_LOG_LEVEL sets the log level (default debug; benchmarks use warn, a stock
#       scheduler's). PRIVATE_CUPSD_FILE_DEVICE=Yes allows file: devices (default No), for queues
#       that must not reach any backend.
#       Returns non-zero (with the error log on stderr) when the scheduler does not come up.
#   private_cupsd_stop
#       Stops the scheduler and removes its folder. Call it from the caller's EXIT trap.
#   private_cupsd_test_folder PREFIX
#       For test scripts: ends the script with 77 (skipped) unless it runs as root, sets umask 022
#       and sets PRIVATE_CUPSD_WORK to a new folder /tmp/PREFIXXXXXXX (0755) for the test's files.

private_cupsd_test_folder() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the private scheduler needs root"
    exit 77
  fi
  umask 022
  # The spool root has neither "." nor "_" in its path, as the backend asks of spool folders.
  PRIVATE_CUPSD_WORK=$(mktemp -d "/tmp/${1}XXXXXX") || exit 1
  chmod 0755 "$PRIVATE_CUPSD_WORK"
}

private_cupsd_write_config() {
  local dir=$1
  cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool/tmp
ServerBin $dir/bin
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
ServerKeychain $dir/etc/ssl
CreateSelfSignedCerts no
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/state/printcap
FileDevice ${PRIVATE_CUPSD_FILE_DEVICE:-No}
PeerCred on
SystemGroup root
User lp
Group lp
CONF
  # Root administers over the socket by its peer credentials (AuthType Default + @SYSTEM);
  # the "authenticated" policy is the one the capture queue uses.
  cat >"$dir/etc/cupsd.conf" <<CONF
LogLevel ${PRIVATE_CUPSD_LOG_LEVEL:-debug}
MaxLogSize 0
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType Basic
DefaultShared No
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
<Policy authenticated>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    AuthType Default
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
}

private_cupsd_start() {
  local backend_file=$1
  local backend_name=${2:-$(basename "$backend_file")}
  if [ "$(id -u)" -ne 0 ]; then
    echo "private_cupsd_start: needs root (cupsd runs backends of mode 0700 as root)" >&2
    return 1
  fi
  if [ ! -f "$backend_file" ]; then
    echo "private_cupsd_start: no backend file $backend_file" >&2
    return 1
  fi
  local dir
  dir=$(mktemp -d /tmp/lumicups.XXXXXX) || return 1
  # Filters run as lp and clients of any user reach the socket: the folder is traversable.
  chmod 0755 "$dir"
  mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" \
    "$dir/bin/backend"
  local part
  for part in filter cgi-bin daemon notifier monitor driver; do
    [ -e "/usr/lib/cups/$part" ] && ln -s "/usr/lib/cups/$part" "$dir/bin/$part"
  done
  # CUPS runs a backend as root only when it is root-owned, mode 0700, in a folder nobody else
  # may write to.
  install -o root -g root -m 0700 "$backend_file" "$dir/bin/backend/$backend_name" || return 1
  private_cupsd_write_config "$dir"

  PRIVATE_CUPSD_DIR=$dir
  PRIVATE_CUPSD_SOCKET=$dir/cups.sock
  PRIVATE_CUPSD_LOG=$dir/log/error_log
  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/cups-files.conf" </dev/null \
    >"$dir/log/cupsd.out" 2>&1 &
  PRIVATE_CUPSD_PID=$!
  export CUPS_SERVER=$PRIVATE_CUPSD_SOCKET

  local tries=0
  # lpstat -r exits 0 whether or not the scheduler answers: its words tell.
  until [ "$(LC_ALL=C lpstat -h "$PRIVATE_CUPSD_SOCKET" -r 2>/dev/null)" = "scheduler is running" ]; do
    if ! kill -0 "$PRIVATE_CUPSD_PID" 2>/dev/null || [ "$tries" -ge 300 ]; then
      echo "private_cupsd_start: cupsd did not come up" >&2
      cat "$dir/log/cupsd.out" "$PRIVATE_CUPSD_LOG" >&2 2>/dev/null
      private_cupsd_stop
      return 1
    fi
    tries=$((tries + 1))
    sleep 0.1
  done
}

private_cupsd_stop() {
  if [ -n "${PRIVATE_CUPSD_PID:-}" ]; then
    kill "$PRIVATE_CUPSD_PID" 2>/dev/null
    wait "$PRIVATE_CUPSD_PID" 2>/dev/null
    PRIVATE_CUPSD_PID=
  fi
  if [ -n "${PRIVATE_CUPSD_DIR:-}" ] && [ -d "$PRIVATE_CUPSD_DIR" ]; then
    # Leave the log behind for a failed run when asked to.
    if [ -n "${PRIVATE_CUPSD_KEEP:-}" ]; then
      echo "private cupsd folder kept: $PRIVATE_CUPSD_DIR" >&2
    else
      rm -rf "$PRIVATE_CUPSD_DIR"
    fi
    PRIVATE_CUPSD_DIR=
  fi
}
