#!/usr/bin/env bash
# Stores a 100-page document as Secondary Capture and a 20 MB PDF as
# Encapsulated PDF into a local storescp, with quillharbor-send and with the
# equivalent shell pipeline of DCMTK tools, and prints each time and ratio.
# Usage: tests/bench/send_benchmark.sh [BUILD_DIR]   (not part of the tests)
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(cd "${1:-build}" && pwd)
send="$build/Quillharbor/shell/quillharbor-send"
shim="$build/tests/libqh_loopback_bind.so"
work=$(mktemp -d)
trap 'kill "$scp_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export TCP_NODELAY=1 XDG_DATA_HOME="$work/data" QUILLHARBOR_COMMON_DATA="$work/common"

hundred_page_pdf "$work/hundred.pdf"

# A 20 MB PDF: one page and a large stream of random bytes.
python3 - "$work/big.pdf" <<'PY'
import os, sys
blob = os.urandom(20 * 1024 * 1024)
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        b"<< /Length 0 >>\nstream\n\nendstream",
        b"<< /Length %d >>\nstream\n" % len(blob) + blob + b"\nendstream"]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for i, o in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for off in offsets:
    out += b"%010d 00000 n \n" % off
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY

port=$(free_port)
mkdir -p "$work/received"
LD_PRELOAD="$shim" storescp +xa -aet ARCHIVE -od "$work/received" "$port" &
scp_pid=$!
sleep 0.5


received_bytes() { du -sb "$work/received" | cut -f1; }
clear_received() { rm -rf "$work/received"/*; }

# 72 dpi, uncompressed: the objects as they always were.
ours_sc=$(seconds "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode sc --dpi 72 \
  --compression none "$work/hundred.pdf")
shell_sc() {
  rm -rf "$work/pages" "$work/dcm"; mkdir -p "$work/pages" "$work/dcm"
  pdftoppm -r "$1" -jpeg "$work/hundred.pdf" "$work/pages/p"
  for f in "$work"/pages/*.jpg; do img2dcm -i JPEG "$f" "$work/dcm/$(basename "$f" .jpg).dcm"; done
  storescu -xy -aec ARCHIVE 127.0.0.1 "$port" "$work"/dcm/*.dcm
}
theirs_sc=$(seconds shell_sc 72)

# 150 dpi, JPEG-LS lossless, against the same pipeline with DCMTK's own JPEG-LS step.
clear_received
ours_sc150_plain=$(seconds "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode sc --dpi 150 \
  --compression none "$work/hundred.pdf")
plain_bytes=$(received_bytes)
clear_received
ours_sc150=$(seconds "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode sc --dpi 150 \
  --compression jpeg-ls "$work/hundred.pdf")
jls_bytes=$(received_bytes)
shell_sc150() {
  rm -rf "$work/pages" "$work/dcm" "$work/jls"; mkdir -p "$work/pages" "$work/dcm" "$work/jls"
  pdftoppm -r 150 -png "$work/hundred.pdf" "$work/pages/p"
  for f in "$work"/pages/*.png; do
    b=$(basename "$f" .png)
    img2dcm -i BMP <(convert "$f" bmp3:-) "$work/dcm/$b.dcm" 2>/dev/null ||
      img2dcm -i JPEG <(convert "$f" jpg:-) "$work/dcm/$b.dcm"
    dcmcjpls "$work/dcm/$b.dcm" "$work/jls/$b.dcm"
  done
  storescu -xt -aec ARCHIVE 127.0.0.1 "$port" "$work"/jls/*.dcm
}
theirs_sc150=$(seconds shell_sc150)

ours_pdf=$(seconds "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode epdf "$work/big.pdf")
shell_pdf() {
  pdf2dcm "$work/big.pdf" "$work/big.dcm"
  storescu -aec ARCHIVE 127.0.0.1 "$port" "$work/big.dcm"
}
theirs_pdf=$(seconds shell_pdf)

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
peak72_kb=$(peak "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode sc --dpi 72 \
  --compression none "$work/hundred.pdf")
peak150_kb=$(peak "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode sc --dpi 150 \
  --compression jpeg-ls "$work/hundred.pdf")

printf 'SC, 100 pages, 72 dpi uncompressed:  quillharbor-send %6.2f s   shell pipeline %6.2f s   ratio %.2f (target <= 0.20)\n' \
  "$ours_sc" "$theirs_sc" "$(echo "$ours_sc / $theirs_sc" | bc -l)"
printf 'SC, 100 pages, 150 dpi JPEG-LS:      quillharbor-send %6.2f s   shell pipeline %6.2f s   ratio %.2f (target <= 0.25)\n' \
  "$ours_sc150" "$theirs_sc150" "$(echo "$ours_sc150 / $theirs_sc150" | bc -l)"
printf 'SC, 150 dpi, bytes received:         JPEG-LS %d   uncompressed %d (%.2f s)   ratio %.3f (target <= 0.2)\n' \
  "$jls_bytes" "$plain_bytes" "$ours_sc150_plain" "$(echo "$jls_bytes / $plain_bytes" | bc -l)"
printf 'EPDF, 20 MB:                         quillharbor-send %6.2f s   shell pipeline %6.2f s   ratio %.2f (target <= 0.8)\n' \
  "$ours_pdf" "$theirs_pdf" "$(echo "$ours_pdf / $theirs_pdf" | bc -l)"
printf 'Peak memory, SC of 100 pages: %d MB at 72 dpi (target <= 100 MB), %d MB at 150 dpi JPEG-LS (target <= 150 MB)\n' \
  "$((peak72_kb / 1024))" "$((peak150_kb / 1024))"
