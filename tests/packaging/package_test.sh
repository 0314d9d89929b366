#!/usr/bin/env bash
# The Debian package as Debian's own tools judge it: lintian without errors
# or warnings (overrides carry their reasons), a valid menu entry and
# AppStream data, a manual page for every program on the PATH, each manual
# page naming exactly the options its program's --help names, and install,
# upgrade and purge (install_test.sh).
# Usage: tests/packaging/package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/out/quillharbor_*.deb)
if ! lintian --fail-on error,warning --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1; then
  fail "lintian:"; grep -v "root privileges" "$work/lintian.log" >&2
fi
grep -E "^[EW]: " "$work/lintian.log" >&2 && fail "lintian reports the lines above"

# Japanese shows only with a font that has its glyphs.
dpkg-deb -f "$deb" Depends | grep -q 'fonts-noto-cjk' || fail "the package does not depend on a CJK font"

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/org.quillharbor.Settings.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.quillharbor.Settings.metainfo.xml" > "$work/as.log" 2>&1 ||
  { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
grep -q '^Exec=/usr/lib/quillharbor/Quillharbor --settings$' "$work/root/usr/share/applications/org.quillharbor.Settings.desktop" ||
  fail "the menu entry does not open the settings of the installed program"

# Every program on the PATH has a manual page.
for program in "$work"/root/usr/bin/* "$work"/root/usr/sbin/*; do
  name=$(basename "$program")
  ls "$work"/root/usr/share/man/man[18]/"$name".[18].gz > /dev/null 2>&1 || fail "no manual page for $name"
done
# No program in a folder of state.
[ -e "$work/root/var" ] && fail "the package installs into /var: $(cd "$work/root" && find var -type f)"

# Each manual page names the options its program's --help names (--help
# itself aside, which not every usage text repeats).
options() { grep -oE -- '--[a-z][a-z-]*[a-z]' | grep -vx -- '--help' | sort -u; }
check_page() {  # program, manual page
  local help page
  help=$(QT_QPA_PLATFORM=offscreen "$1" --help 2>&1 | options)
  page=$(sed 's/\\-/-/g' "$2" | options)
  if [ "$help" != "$page" ]; then
    fail "$(basename "$2"): options differ from $(basename "$1") --help:"
    diff <(echo "$help") <(echo "$page") >&2 || true
  fi
}
check_page "$build/Quillharbor/shell/quillharbor-send" "$source_dir/packaging/man/quillharbor-send.1"
check_page "$build/Quillharbor/shell/quillharbor-find" "$source_dir/packaging/man/quillharbor-find.1"
check_page "$build/Quillharbor/shell/Kestrelrun" "$source_dir/packaging/man/Kestrelrun.1"
check_page "$build/Quillharbor/shell/Quillharbor" "$source_dir/packaging/man/Quillharbor.1"
check_page "$build/QuillharborPortWatcher/QuillharborPortWatcher" "$source_dir/packaging/man/QuillharborPortWatcher.8"

# Install, upgrade from the earlier layout, and purge, in a throw-away root.
status=0
"$source_dir/tests/packaging/install_test.sh" "$deb" || status=$?
case "$status" in
  0) ;;
  77) echo "install test skipped: it needs root"; skipped=1 ;;
  *) fail "install, upgrade or purge" ;;
esac

[ "$failures" -eq 0 ] || exit "$failures"
[ -z "${skipped:-}" ] || exit 77
echo "package checks passed"
