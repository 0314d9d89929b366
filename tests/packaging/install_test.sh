#!/usr/bin/env bash
# Install, upgrade and purge in a throw-away root (dpkg --root, the
# maintainer scripts run without chroot and honour DPKG_ROOT): an upgrade
# from the earlier layout (programs in /var/lib/Quillharbor) leaves no
# program there and the administrator's settings file as it was; a purge
# leaves nothing of the package and everything a user owns.
# Usage: tests/packaging/install_test.sh PACKAGE.deb   (as root; 77 = skipped)
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "needs root (dpkg)"; exit 77; }
deb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc" "$root/usr/bin"
touch "$root/var/lib/dpkg/status"
dpkg_in_root() { dpkg --root="$root" --force-script-chrootless --force-depends --force-unsafe-io "$@" > "$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg $*"; }; }

# A package of the earlier layout, made from this one: its programs in the
# folder of state, its login unit starting the spooler there, and maintainer
# scripts that do to the files what the earlier ones did (they made
# /var/lib/Quillharbor; the printer and the services are not part of a
# throw-away root).
dpkg-deb -R "$deb" "$work/old"
mkdir -p "$work/old/var/lib/Quillharbor"
mv "$work/old/usr/lib/quillharbor/Quillharbor" "$work/old/usr/lib/quillharbor/Kestrelrun" "$work/old/var/lib/Quillharbor/"
rmdir "$work/old/usr/lib/quillharbor"
sed -i 's|^ExecStart=/usr/lib/quillharbor/Kestrelrun|ExecStart=/var/lib/Quillharbor/Kestrelrun|' \
  "$work/old/usr/lib/systemd/user/kestrelrun.service"
sed -i 's/^Version: .*/Version: 0.0.9-1/' "$work/old/DEBIAN/control"
sed -i '/  usr\/lib\/quillharbor\//d; /  usr\/lib\/systemd\/user\/kestrelrun.service$/d' "$work/old/DEBIAN/md5sums"
printf '#!/bin/sh\nset -e\n[ "$1" = configure ] && install -d -m 0755 "${DPKG_ROOT:-}/var/lib/Quillharbor/Config"\nexit 0\n' \
  > "$work/old/DEBIAN/postinst"
printf '#!/bin/sh\nexit 0\n' > "$work/old/DEBIAN/prerm"
printf '#!/bin/sh\nset -e\n[ "$1" = purge ] && rm -rf "${DPKG_ROOT:-}/var/lib/Quillharbor"\nexit 0\n' > "$work/old/DEBIAN/postrm"
dpkg-deb --root-owner-group -b "$work/old" "$work/old.deb" > /dev/null

dpkg_in_root -i "$work/old.deb"
[ -x "$root/var/lib/Quillharbor/Quillharbor" ] || fail "the earlier layout did not install its program"
grep -q "^ExecStart=/var/lib/Quillharbor/Kestrelrun " "$root/usr/lib/systemd/user/kestrelrun.service" ||
  fail "the earlier layout's login unit is not the earlier one"
settings="$root/var/lib/Quillharbor/Config/Quillharbor.ini"
printf '[DicomOptions]\r\nLECallingAET_Text=SITE\r\n' > "$settings"
before=$(sha256sum < "$settings")
mkdir -p "$root/home/u/.local/share/Quillharbor/Spool" "$root/var/spool/quillharbor/held/1000"
echo "a spooled object" > "$root/home/u/.local/share/Quillharbor/Spool/1.2.3.dcm"
echo "a held job" > "$root/var/spool/quillharbor/held/1000/job-1.pdf"

dpkg_in_root -i "$deb"
[ -x "$root/usr/lib/quillharbor/Quillharbor" ] && [ -x "$root/usr/lib/quillharbor/Kestrelrun" ] ||
  fail "the upgrade did not install the programs into /usr/lib/quillharbor"
left=$(cd "$root/var/lib/Quillharbor" && find . -type f ! -path ./Config/Quillharbor.ini)
[ -z "$left" ] || fail "left in /var/lib/Quillharbor after the upgrade: $left"
[ "$(sha256sum < "$settings")" = "$before" ] || fail "the upgrade changed the administrator's settings file"
[ "$(stat -c %a "$root/usr/lib/cups/backend/quillharbor")" = 700 ] || fail "the backend is not 0700"
grep -q "^ExecStart=/usr/lib/quillharbor/Kestrelrun " "$root/usr/lib/systemd/user/kestrelrun.service" ||
  fail "the login unit does not start the installed spooler"

dpkg_in_root --purge quillharbor
[ -e "$root/var/lib/Quillharbor" ] && fail "/var/lib/Quillharbor stays after the purge"
[ -e "$root/usr/lib/quillharbor" ] && fail "/usr/lib/quillharbor stays after the purge"
[ -f "$root/home/u/.local/share/Quillharbor/Spool/1.2.3.dcm" ] || fail "the purge removed a user's spooled object"
[ -f "$root/var/spool/quillharbor/held/1000/job-1.pdf" ] || fail "the purge removed a job held for a user"
others=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*' ! -path './home/*' ! -path './var/spool/quillharbor/*' \
  ! -path './var/lib/systemd/deb-systemd-*' | sort)
[ -z "$others" ] || fail "left after the purge: $others"

[ "$failures" -eq 0 ] && echo "install, upgrade and purge passed"
exit "$failures"
