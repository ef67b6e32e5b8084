#!/usr/bin/env bash
# The Debian package as an administrator gets it: made by cpack from this build, its
# dependencies computed, unpacked into a scratch root, and its programs run from there: each
# answers --help and --version, nevdb makes a database that nevsql then queries, the links
# lead to the programs and to setup's files, and the units name the installed programs.
# Usage: package_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1 cpack=$2
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not make the package"; }
deb=$(ls "$scratch"/out/nevral_*.deb)
control=$(dpkg-deb -f "$deb")
echo "$control"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libqt6sql6 libqt6network6 libsqlite3-0 libc6; do
  [[ $depends == *"$library"* ]] || fail "Depends does not name $library: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
cd "$root/usr"
for program in nevral setup nevralserver nevdb nevsql nevralctl; do
  [ "$(readlink "bin/$program")" = "../lib/nevral/$program" ] || fail "bin/$program is no link"
  [ -x "lib/nevral/$program" ] || fail "lib/nevral/$program is missing"
done
for folder in sql sources; do
  [ -d "lib/nevral/$folder" ] && [ -n "$(ls "lib/nevral/$folder")" ] ||
    fail "setup's $folder is not found beside it"
done
# setup runs the kernel's shell scripts: they keep their permissions.
while IFS= read -r script; do
  [ -x "share/nevral/$script" ] || fail "share/nevral/$script is not executable"
done < <(cd "$source/install" && find sql sources -type f -perm -u+x)
for f in share/applications/nevral.desktop share/applications/nevral-setup.desktop \
  share/applications/nevralserver.desktop share/icons/hicolor/scalable/apps/nevral.svg \
  share/icons/hicolor/scalable/apps/nevral-setup.svg \
  share/icons/hicolor/scalable/apps/nevralserver.svg share/doc/nevral/README.md \
  share/doc/nevral/copyright share/doc/nevral/changelog.gz \
  lib/sysusers.d/nevral.conf; do
  [ -s "$f" ] || fail "$f is missing"
done
for unit in lib/systemd/system/nevralserver.service lib/systemd/user/nevralserver.service; do
  grep -qx 'ExecStart=/usr/bin/nevralserver' "$unit" || fail "$unit does not start /usr/bin/nevralserver"
done
for unit in lib/systemd/system/nevral-jobs.service lib/systemd/user/nevral-jobs.service; do
  grep -qx 'ExecStart=/usr/bin/nevdb jobs' "$unit" || fail "$unit does not start /usr/bin/nevdb jobs"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate share/applications/*.desktop
fi
# The system units as systemd reads them, pointed at the unpacked programs.
if command -v systemd-analyze >/dev/null; then
  for unit in lib/systemd/system/*.service; do
    sed "s|/usr/bin/|$root/usr/bin/|" "$unit" >"$scratch/$(basename "$unit")"
    systemd-analyze verify "$scratch/$(basename "$unit")" ||
      fail "systemd-analyze verify $(basename "$unit")"
  done
fi
# Debian's checker: errors fail, warnings are shown.
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
  cat "$scratch/lintian.log"
  ! grep -q '^E: ' "$scratch/lintian.log" || fail "lintian found errors in the package"
fi

# The programs, from the unpacked root, without a display.
export QT_QPA_PLATFORM=offscreen NEVRAL_DATA=$scratch/data
for program in nevral setup nevralserver nevdb nevralctl; do
  bin/$program --help | grep -q . || fail "$program --help says nothing"
  [ "$(bin/$program --version)" = "$program $(dpkg-deb -f "$deb" Version)" ] ||
    fail "$program --version: $(bin/$program --version)"
done
bin/nevsql -V | grep -q "Release $(dpkg-deb -f "$deb" Version)" || fail "nevsql -V"
bin/nevdb create PKG >/dev/null
umask 077
printf 'connect sys/change_on_install@PKG as sysdba\nselect 6 * 7 as answer from dual;\nexit\n' \
  >"$scratch/query.sql"
out=$(bin/nevsql -S /nolog @"$scratch/query.sql")
[[ $out == *42* ]] || fail "nevsql from the package: $out"
echo "package test: $(basename "$deb") installs and runs"
