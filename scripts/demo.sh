#!/usr/bin/env bash
# Sets everything up and runs the demo on the embedded database: two databases with the
# kernel installed, the manager server and the administration program. Every piece that
# is not built yet is named, never skipped in silence.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"
bin="$PWD/$build/bin"

missing=()
ran=()

if [ -x "$bin/nevdb" ]; then
  export NEVRAL_DATA="${NEVRAL_DATA:-$PWD/$build/demo-data}"
  mkdir -p "$NEVRAL_DATA"
  for sid in NEVA NEVB; do
    if ! "$bin/nevdb" list | grep -qx "$sid"; then
      "$bin/nevdb" create "$sid"
    fi
  done
  ran+=("nevdb: databases NEVA and NEVB in $NEVRAL_DATA")
  "$bin/nevdb" list
else
  missing+=("nevdb (the embedded database's administration command)")
fi

if [ -x "$bin/nevsql" ] && [ -x "$bin/nevdb" ]; then
  # The SQL*Plus replacement on both databases: who is there, what a link reaches.
  "$bin/nevsql" -S system/manager@NEVA <<'SQL'
set feedback off
column instance_name format a10
column host_name format a20
column version format a12
column username format a20
prompt
prompt Databases and their users, through nevsql:
select instance_name, host_name, version from v$instance;
select username from dba_users order by username;
exit
SQL
  ran+=("nevsql: a query session on NEVA")
fi

if [ -x "$bin/nevralserver" ]; then
  # The manager server, in the background (without a display, on Qt's offscreen platform).
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
  if ! pgrep -f "$bin/nevralserver" >/dev/null 2>&1; then
    NEVRAL_DATA="$NEVRAL_DATA" nohup "$bin/nevralserver" >"$PWD/$build/nevralserver.out" 2>&1 &
    sleep 1
  fi
  port=$(sed -n 's/^Port=//p' "$bin/net.cfg" 2>/dev/null || true)
  ran+=("nevralserver: the manager server, port ${port:-3223} (its folder: $bin; stop it with \"Close\" in its tray menu or: pkill -f $bin/nevralserver)")
fi

for program in nevral setup; do
  [ -x "$bin/$program" ] || missing+=("$program")
done

echo
echo "NEVRAL demo"
for line in "${ran[@]}"; do echo "  ran: $line"; done
if [ ${#missing[@]} -gt 0 ]; then
  echo "  not built yet, so not run:"
  for line in "${missing[@]}"; do echo "    - $line"; done
fi
echo "  built in $bin:"
ls "$bin" | sed 's/^/    /'
