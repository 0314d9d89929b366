#!/usr/bin/env bash
# Benchmark (not a test): a 100-page print file stored as Secondary Capture
# by the selection window's "Continue" (offscreen), against quillharbor-send
# --mode sc for the same file and archive. Goal: the window at most 1.2 x the
# tool's time, and under 150 MB of peak memory.
# Usage: tests/bench/continue_benchmark.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$(cd "${1:-build}" && pwd)
send="$build/Quillharbor/shell/quillharbor-send"
window="$build/tests/qh_bench_continue"
shim="$build/tests/libqh_loopback_bind.so"
work=$(mktemp -d)
trap 'kill "$scp_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export TCP_NODELAY=1 XDG_DATA_HOME="$work/data" QUILLHARBOR_COMMON_DATA="$work/common"

hundred_page_pdf "$work/hundred.pdf"

port=$(free_port)
mkdir -p "$work/received"
LD_PRELOAD="$shim" storescp -aet ARCHIVE -od "$work/received" "$port" &
scp_pid=$!
sleep 0.5

tool=$(seconds "$send" --host 127.0.0.1 --port "$port" --aet ARCHIVE --no-spool --mode sc "$work/hundred.pdf")
best=""
peak=""
for _ in 1 2 3; do
  line=$("$window" "$work/hundred.pdf" 127.0.0.1 "$port" ARCHIVE)
  ms=${line%% ms*}
  peak=$(echo "$line" | sed -E 's/.*peak ([0-9]+) MB/\1/')
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
ours=$(echo "$best / 1000" | bc -l)
printf 'quillharbor-send --mode sc: %.2f s\n' "$tool"
printf '"Continue" in the window:   %.2f s (peak memory %s MB)\n' "$ours" "$peak"
printf 'ratio: %.2f (goal at most 1.2)\n' "$(echo "$ours / $tool" | bc -l)"
