#!/usr/bin/env bash
# Stores 100 Secondary Capture pages over DICOM TLS and in the clear, each
# into a local storescp, and prints both times and their ratio.
# Usage: tests/bench/tls_benchmark.sh [BUILD_DIR]   (not part of the tests)
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(cd "${1:-build}" && pwd)
send="$build/Quillharbor/shell/quillharbor-send"
shim="$build/tests/libqh_loopback_bind.so"
work=$(mktemp -d)
trap 'kill "$clear_pid" "$tls_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export TCP_NODELAY=1 XDG_DATA_HOME="$work/data" QUILLHARBOR_COMMON_DATA="$work/common"

hundred_page_pdf "$work/hundred.pdf"

cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Bench CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=archive" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
  -extfile server.ext 2>/dev/null

mkdir -p clear tls
clear_port=$(free_port)
LD_PRELOAD="$shim" storescp -aet ARCHIVE -od clear "$clear_port" &
clear_pid=$!
tls_port=$(free_port)
LD_PRELOAD="$shim" storescp +tls server.key server.pem -ic -aet ARCHIVE -od tls "$tls_port" &
tls_pid=$!
sleep 0.5

for mode in "none 72" "jpeg-ls 150"; do
  set -- $mode
  clear_s=$(seconds "$send" --host 127.0.0.1 --port "$clear_port" --aet ARCHIVE --no-spool --mode sc --dpi "$2" \
    --compression "$1" hundred.pdf)
  tls_s=$(seconds "$send" --host 127.0.0.1 --port "$tls_port" --aet ARCHIVE --no-spool --mode sc --dpi "$2" \
    --compression "$1" --tls --ca-file ca.pem hundred.pdf)
  printf 'SC, 100 pages, %s dpi, compression %s:  clear %6.2f s   TLS %6.2f s   ratio %.2f (target <= 1.3)\n' \
    "$2" "$1" "$clear_s" "$tls_s" "$(echo "$tls_s / $clear_s" | bc -l)"
done
