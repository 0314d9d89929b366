#!/bin/sh
# Benchmark (not a test): from the program's start with a 10-page print file
# to the selection window shown with its PDF loaded, against the converter
# (gs) alone on the same file. Goal: at most the converter's time + 0.5 s.
#
#   tests/bench/window_benchmark.sh [build folder] [runs]
#
# The window runs on the offscreen platform unless QT_QPA_PLATFORM says
# otherwise (e.g. QT_QPA_PLATFORM=xcb DISPLAY=:99 under Xvfb). The program
# logs the moment it was shown ("Window shown and PDF loaded ... epoch ms N");
# each run is then ended with SIGTERM, which keeps the PDF in that run's own
# Failed folder under the temporary folder below.
set -eu

build=${1:-build-form}
runs=${2:-5}
exe=$build/Quillharbor/shell/Quillharbor
[ -x "$exe" ] || { echo "no $exe (build the target Quillharbor)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

now_ms() { date +%s%3N; }

# Ten pages of text, as a printed letter would be.
{
  echo '%!PS'
  echo '/Helvetica findfont 11 scalefont setfont'
  i=1
  while [ $i -le 10 ]; do
    y=760
    while [ $y -gt 60 ]; do
      echo "60 $y moveto (Page $i: the quick brown fox jumps over the lazy dog, 0123456789) show"
      y=$((y - 14))
    done
    echo showpage
    i=$((i + 1))
  done
} > "$work/print.ps"
gs -q -sDEVICE=pdfwrite -dNOPAUSE -dBATCH -sOutputFile="$work/print.pdf" "$work/print.ps"

best() { sort -n | head -1; }

# The converter alone, with the program's own arguments.
: > "$work/gs.times"
n=1
while [ $n -le "$runs" ]; do
  t0=$(now_ms)
  gs -sDEVICE=pdfwrite -dNOPAUSE -dNOCACHE -dBATCH -sOutputFile="$work/gs.pdf" "$work/print.pdf" > /dev/null
  echo $(($(now_ms) - t0)) >> "$work/gs.times"
  n=$((n + 1))
done

: > "$work/window.times"
n=1
while [ $n -le "$runs" ]; do
  run=$work/run$n
  mkdir -p "$run/local/Quillharbor" "$run/tmp"
  cp "$work/print.pdf" "$run/local/Quillharbor/QuillharborPort.xps"
  log=$run/local/Quillharbor/Quillharbor.log
  t0=$(now_ms)
  XDG_DATA_HOME=$run/local QUILLHARBOR_COMMON_DATA=$run/common TMPDIR=$run/tmp \
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$exe" > "$run/out" 2>&1 &
  pid=$!
  shown=
  tries=0
  while [ -z "$shown" ] && [ $tries -lt 6000 ]; do  # at most about 60 s
    shown=$(grep -a -o 'Window shown and PDF loaded.*epoch ms [0-9]*' "$log" 2>/dev/null | sed 's/.*epoch ms //') || true
    [ -n "$shown" ] || sleep 0.01
    tries=$((tries + 1))
  done
  kill -TERM $pid 2> /dev/null || true
  tries=0
  while kill -0 $pid 2> /dev/null && [ $tries -lt 3000 ]; do sleep 0.01; tries=$((tries + 1)); done
  kill -KILL $pid 2> /dev/null || true
  wait $pid 2> /dev/null || true
  [ -n "$shown" ] || { echo "run $n: the window was not shown within 60 s; see $log" >&2; trap - EXIT; exit 1; }
  pages=$(grep -a -o 'Window shown and PDF loaded = "[0-9]* pages' "$log" | grep -o '[0-9]* pages')
  [ "$pages" = "10 pages" ] || echo "run $n: the window showed $pages" >&2
  echo $((shown - t0)) >> "$work/window.times"
  n=$((n + 1))
done

gs_ms=$(best < "$work/gs.times")
window_ms=$(best < "$work/window.times")
echo "converter alone (gs, 10 pages): $gs_ms ms (best of $runs: $(tr '\n' ' ' < "$work/gs.times"))"
echo "start to window shown with PDF: $window_ms ms (best of $runs: $(tr '\n' ' ' < "$work/window.times"))"
awk -v w="$window_ms" -v g="$gs_ms" 'BEGIN {
  printf "ratio: %.2f\noverhead: %d ms (goal: at most 500 ms) %s\n", w / g, w - g, (w - g <= 500 ? "met" : "NOT met")
}'
