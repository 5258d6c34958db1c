#!/usr/bin/env bash
# Uploads a large document (default 200 MB) to lumidesk-testservice on loopback through the
# service client, and posts the same bytes with curl to the same service in the same run.
# Reports the client's peak memory and its throughput as a ratio to curl's.
#
#   bench/service_upload_bench.sh [build-dir] [megabytes] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
megabytes=${2:-200}
runs=${3:-3}
work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
unset http_proxy https_proxy HTTPS_PROXY ALL_PROXY all_proxy

cat >"$work/state.json" <<'JSON'
{"accounts": {"bench@example.test": {"password": "bench-pass", "balance": 1000000.0}},
 "faxes": {}, "next_fax": 1001}
JSON
echo '{"max_pages": 100000}' >"$work/config.json"
"$build/bin/lumidesk-testservice" --state "$work/state.json" --config "$work/config.json" \
  --ca-out "$work/ca.pem" --port-file "$work/port" >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
server="127.0.0.1:$(cat "$work/port")"

# A "TIFF" of the given size: the magic number, then zeros. The service checks only the magic.
document="$work/bench_res__1.tif"
printf 'II*\0' >"$document"
head -c $((megabytes * 1024 * 1024 - 4)) /dev/zero >>"$document"
bytes=$(stat -c %s "$document")

client_times=()
peaks=()
for _ in $(seq "$runs"); do
  line=$("$build/bin/upload_bench" "$server" "$work/ca.pem" "$document" bench@example.test bench-pass)
  case $line in accepted=1*) ;; *) echo "upload failed: $line" >&2; exit 1 ;; esac
  client_times+=("$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")")
  peaks+=("$(sed -E 's/.*peak_rss_kb=([0-9]+).*/\1/' <<<"$line")")
done

# The very same body for curl: the text parts, the document, the close sequence.
cat "$document.head" "$document" >"$work/body.bin"
printf '\r\n----AaB03x--\r\n' >>"$work/body.bin"
curl_times=()
for _ in $(seq "$runs"); do
  out=$(curl -sS --cacert "$work/ca.pem" -X POST -T "$work/body.bin" -A Kestro \
    -H 'Content-Type: multipart/form-data; boundary=--AaB03x' -H 'Expect:' \
    -w '\n%{time_total}' "https://$server/scripts/fax_api/sendfax.php")
  grep -q '<RESULT>0</RESULT></TRANSFER>\|<TRANSFER><RESULT>0' <<<"$out" || { echo "curl upload failed: $out" >&2; exit 1; }
  curl_times+=("$(tail -n1 <<<"$out")")
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
client=$(median "${client_times[@]}")
curl_s=$(median "${curl_times[@]}")
peak=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n1)
awk -v b="$bytes" -v c="$client" -v k="$curl_s" -v p="$peak" -v r="$runs" 'BEGIN {
  printf "document: %.0f MB, %d runs each (medians)\n", b / 1048576, r
  printf "client:   %.2f s  (%.1f MB/s), peak memory %.1f MB (limit 30 MB: %s)\n", c, b / 1048576 / c, p / 1024, (p < 30 * 1024 ? "ok" : "OVER")
  printf "curl:     %.2f s  (%.1f MB/s)\n", k, b / 1048576 / k
  printf "client throughput / curl throughput = %.2f\n", k / c
}'
