#!/usr/bin/env bash
# 10,000 worklist items from a local wlmscpfs: the patient selector's search
# (through quillharbor-find --json) against DCMTK's findscu for the same
# query, with peak memory. Usage: tests/bench/find_benchmark.sh [BUILD_DIR]
# (not part of the tests).
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(cd "${1:-build}" && pwd)
find="$build/Quillharbor/shell/quillharbor-find"
shim="$build/tests/libqh_loopback_bind.so"
work=$(mktemp -d)
trap 'kill "$wlm_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export TCP_NODELAY=1 XDG_DATA_HOME="$work/data" QUILLHARBOR_COMMON_DATA="$work/common"
mkdir -p "$work/wl/WORKLIST"
touch "$work/wl/WORKLIST/lockfile"

# Worklist items as Implicit VR Little Endian data sets.
python3 - "$work/wl/WORKLIST" <<'PY'
import struct, sys
def el(g, e, v, pad=b" "):
    if isinstance(v, str): v = v.encode()
    if len(v) % 2: v += pad
    return struct.pack("<HHI", g, e, len(v)) + v
def seq(g, e, items):
    body = b"".join(struct.pack("<HHI", 0xFFFE, 0xE000, len(i)) + i for i in items)
    return struct.pack("<HHI", g, e, len(body)) + body
for n in range(10000):
    item = (el(0x0008, 0x0060, "OT") + el(0x0040, 0x0001, "STATION1") + el(0x0040, 0x0002, "20261213")
            + el(0x0040, 0x0003, "101500") + el(0x0040, 0x0007, "Scan %d" % n) + el(0x0040, 0x0009, "SPS%d" % n))
    ds = (el(0x0008, 0x0050, "ACC%d" % n) + el(0x0008, 0x0090, "REFERRER^ONE")
          + el(0x0010, 0x0010, "PATIENT^NUMBER%05d" % n) + el(0x0010, 0x0020, "ID%05d" % n)
          + el(0x0010, 0x0030, "19700101") + el(0x0010, 0x0040, "F")
          + el(0x0020, 0x000D, "1.2.826.0.1.3680043.2.1125.5.%d" % n, b"\0")
          + seq(0x0040, 0x0100, [item]) + el(0x0040, 0x1001, "RP%d" % n))
    open("%s/item%05d.wl" % (sys.argv[1], n), "wb").write(ds)
PY

port=$(free_port)
LD_PRELOAD="$shim" wlmscpfs -dfr -dfp "$work/wl" "$port" &
wlm_pid=$!
sleep 0.5

ours=$(seconds "$find" --model mwl --host 127.0.0.1 --port "$port" --aet WORKLIST --json)
# The keys quillharbor-find asks for.
theirs=$(seconds findscu -W -sr -aec WORKLIST 127.0.0.1 "$port" \
  -k 0008,0050 -k 0008,0051 -k 0008,0090 -k 0008,1110 -k 0010,1000 -k 0020,000D -k 0032,1060 -k 0032,1064 \
  -k 0038,0010 -k "0040,0100[0].0040,0001" -k "0040,0100[0].0040,0002" -k "0040,0100[0].0040,0003" \
  -k "0040,0100[0].0040,0007" -k "0040,0100[0].0040,0008" -k "0040,0100[0].0040,0009" \
  -k "0040,0100[0].0008,0060" -k 0040,1001 -k 0010,0010 -k 0010,0020 -k 0010,0021 -k 0010,0030 \
  -k 0010,0040 -k 0008,0020 -k 0008,0005)
items=$("$find" --model mwl --host 127.0.0.1 --port "$port" --aet WORKLIST --json 2>/dev/null | grep -o '"ID_0010_0020"' | wc -l)
peak_kb=$(/usr/bin/time -f %M "$find" --model mwl --host 127.0.0.1 --port "$port" --aet WORKLIST --json \
  2>&1 >/dev/null | tail -1)

printf 'Worklist of %d items: quillharbor-find %6.2f s   findscu %6.2f s   ratio %.2f (target <= 1.0)\n' \
  "$items" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
printf 'Peak memory of quillharbor-find --json: %d MB (target < 64 MB)\n' "$((peak_kb / 1024))"
