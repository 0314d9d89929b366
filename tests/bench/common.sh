# Shared by the benchmark scripts (sourced, not run).

# The best of three runs of a command, in seconds.
seconds() {
  local best="" start end t
  for _ in 1 2 3; do
    start=$(date +%s.%N); "$@" > /dev/null 2>&1; end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

# A TCP port nobody listens on, on the loopback.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# The 100-page A4 letter the storing benchmarks send: some text and a filled
# square on every page. Written to the PDF path given.
hundred_page_pdf() {
  local ps="$1.ps"
  {
    echo '%!PS'
    for i in $(seq 1 100); do
      echo "<< /PageSize [595 842] >> setpagedevice /Helvetica findfont 24 scalefont setfont"
      echo "72 720 moveto (Page $i of the benchmark document) show 100 100 200 200 rectfill showpage"
    done
  } > "$ps"
  gs -q -sDEVICE=pdfwrite -dNOPAUSE -dBATCH -sOutputFile="$1" "$ps"
}
