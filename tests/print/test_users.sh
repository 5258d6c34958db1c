# Sourceable: accounts for print tests. ensure_test_user NAME prints the uid of the account NAME,
# making it (uid >= 1000, no home folder, no login) when it does not exist yet. Existing accounts
# are never changed. Fails when the account cannot be had or has a uid below 1000.
ensure_test_user() {
  local name=$1 uid tries=0
  while ! uid=$(id -u "$name" 2>/dev/null); do
    # Another test may hold the lock on /etc/passwd for a moment: try again a few times.
    # One test at a time changes the account files (the C++ tests take the same lock).
    flock /tmp/lumidesk-test-accounts.lock \
      useradd --no-create-home --no-user-group --shell /usr/sbin/nologin -K UID_MIN=1000 "$name" \
      2>/dev/null
    tries=$((tries + 1))
    if [ "$tries" -ge 20 ]; then
      echo "ensure_test_user: cannot make the account $name" >&2
      return 1
    fi
    id -u "$name" >/dev/null 2>&1 || sleep 0.2
  done
  if [ "$uid" -lt 1000 ]; then
    echo "ensure_test_user: $name has uid $uid, below 1000" >&2
    return 1
  fi
  echo "$uid"
}
