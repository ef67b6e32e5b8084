#!/usr/bin/env bash
# Builds the Debian package from a release build of the programs (no tests, no benchmarks)
# and checks it: lintian's view of the package, desktop-file-validate of the menu entries and
# systemd-analyze verify of the units. The package lands in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh --packaging

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNEVRAL_BUILD_TESTS=OFF \
  -DNEVRAL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/nevral_*.deb)
echo "package: $deb"
dpkg-deb -f "$deb" Package Version Depends

echo "lintian:"
lintian --tag-display-limit 0 "$deb" || true
desktop-file-validate packaging/applications/*.desktop && echo "desktop entries: valid"

# The units as the package installs them, checked against the unpacked programs.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
echo "systemd-analyze verify:"
for unit in "$root"/usr/lib/systemd/system/*.service; do
  sed "s|/usr/bin/|$root/usr/bin/|" "$unit" >"$root/$(basename "$unit")"
  systemd-analyze verify "$root/$(basename "$unit")" || true
done
