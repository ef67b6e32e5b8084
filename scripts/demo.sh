#!/usr/bin/env bash
# Sets everything up and runs the demo on the embedded database: two databases with the
# kernel installed, the manager server and the administration program. Every piece that
# is not built yet is named, never skipped in silence.
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything the demo writes (databases, logs, spools) is the user's alone; the passwords
# reach the programs on their standard input or through the environment, never on a command
# line that every user of the computer can list.
umask 077

./scripts/install-deps.sh

build=build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the demo runs: the tests and benchmarks are built by the test command.
cmake --build "$build" --parallel "$(nproc)" --target nevral nevralserver nevralctl setup nevsql \
  nevdb kernel_install_files
bin="$PWD/$build/bin"

missing=()
ran=()

export NEVRAL_DATA="${NEVRAL_DATA:-$PWD/$build/demo-data}"
mkdir -p "$NEVRAL_DATA"
# The manager server's address and port, as the kernel's jobs will reach it.
manager_ip=$(hostname -I 2>/dev/null | awk '{print $1}')
manager_ip=${manager_ip:-127.0.0.1}
manager_port=$(sed -n 's/^Port=//p' "$bin/net.cfg" 2>/dev/null || true)
manager_port=${manager_port:-3223}

# Two databases that pass setup's requirement checks, prepared once.
for sid in ALPHA BRAVO; do
  if ! "$bin/nevdb" list | grep -qx "$sid"; then
    "$bin/nevdb" create "$sid" >/dev/null
    "$bin/nevsql" -S /nolog >/dev/null <<SQL
connect sys/change_on_install@$sid as sysdba
create tablespace data_small datafile 'data_small.dbf' size 100 m;
create tablespace index_small datafile 'index_small.dbf' size 100 m;
create tablespace data_medium datafile 'data_medium.dbf' size 100 m;
create tablespace index_medium datafile 'index_medium.dbf' size 100 m;
create tablespace data_large datafile 'data_large.dbf' size 100 m;
create tablespace index_large datafile 'index_large.dbf' size 100 m;
alter system set open_links = 20;
exit
SQL
  fi
done
ran+=("nevdb: databases ALPHA and BRAVO in $NEVRAL_DATA")

# The manager server first, in the background (without a display, on Qt's offscreen
# platform): setup's requirement checks ask it for its greeting.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi
if ! pgrep -f "$bin/nevralserver" >/dev/null 2>&1; then
  nohup "$bin/nevralserver" >"$PWD/$build/nevralserver.out" 2>&1 &
  sleep 1
fi
ran+=("nevralserver: the manager server at $manager_ip port $manager_port, as MANAGER\$ has it (its folder: $bin; stop it with \"Close\" in its tray menu or: pkill -f $bin/nevralserver)")

# The kernel, installed into both by setup's "Install Simple Demo in Two Databases" without
# a window, with the manager server of this computer registered for both; once. The
# passwords go to setup through its environment, never on a command line.
export NEVRAL_SYS_PASSWORD=change_on_install NEVRAL_SECONDARY_SYS_PASSWORD=change_on_install \
  NEVRAL_MERIVAL_PASSWORD=merival NEVRAL_SANTOVEL_PASSWORD=santovel \
  NEVRAL_KOLMBAR_PASSWORD=kolmbar NEVRAL_BASTREGO_PASSWORD=bastrego
installed=$("$bin/nevsql" -S /nolog <<'SQL' | tr -d '[:space:]'
connect system/manager@BRAVO
set heading off
set feedback off
set pagesize 0
select count(*) from dba_users where username = 'BASTREGO';
exit
SQL
)
# Installed again when the kernel's files changed since: removed first, as an administrator
# would with setup (the removal keeps every other schema, SHOP included).
stamp="$NEVRAL_DATA/kernel.stamp"
kernel_sum=$(cd "$bin" && find sql sources -type f \( -name '*.sql' -o -name '*.wrap*' -o -name '*.trg' -o -name loadsocket \) ! -name 'create_sources.sql' ! -name 'create_replication.sql' -print0 | sort -z | xargs -0 sha1sum | sha1sum | cut -d' ' -f1)
setup_log="$NEVRAL_DATA/setup.log"
if [ "$installed" = 1 ] && [ "$(cat "$stamp" 2>/dev/null)" != "$kernel_sum" ]; then
  "$bin/setup" --action remove-demo --main ALPHA --secondary BRAVO --log "$setup_log"
  installed=0
fi
if [ "$installed" != 1 ]; then
  "$bin/setup" --action install-demo --main ALPHA --secondary BRAVO \
    --manager-ip "$manager_ip" --manager-port "$manager_port" --log "$setup_log"
  echo "$kernel_sum" >"$stamp"
  ran+=("setup --action install-demo: the kernel in ALPHA and BRAVO (SQL*Plus output in $setup_log)")
else
  ran+=("the kernel is installed in ALPHA and BRAVO (kept from an earlier run)")
fi

# The application schema SHOP on ALPHA, an empty SHOP on BRAVO to replicate into; once.
"$bin/nevsql" -S /nolog >/dev/null <<SQL
connect system/manager@ALPHA
@$PWD/scripts/demo-shop.sql
SQL
"$bin/nevsql" -S /nolog >/dev/null <<'SQL'
connect system/manager@BRAVO
create user shop identified by shop default tablespace data_small;
exit
SQL
ran+=("SHOP: customers, products, orders and order lines on ALPHA; an empty SHOP user on BRAVO")

# The job queue of both databases (it runs the flows' jobs and TUNING.COLLECT_INFO).
if ! pgrep -f "$bin/nevdb jobs ALPHA BRAVO" >/dev/null 2>&1; then
  nohup "$bin/nevdb" jobs ALPHA BRAVO >"$PWD/$build/jobs.out" 2>&1 &
fi
ran+=("nevdb jobs: the job queue of ALPHA and BRAVO (log: $build/jobs.out; stop it with: pkill -f '$bin/nevdb jobs')")

# What the kernel registered, through the SQL*Plus replacement.
"$bin/nevsql" -S /nolog <<'SQL'
connect santovel/santovel@ALPHA
set feedback off
column sid format a8
column host_name format a20
column ip format a16
column owner format a10
prompt
prompt The catalog on ALPHA, through nevsql:
select sid, host_name, ip, short_name from merival.sid$ order by sid;
select mid#, host_name, ip, port from merival.manager$;
select sid, mid#, order#, timeout from merival.service$ order by sid;
select sid, owner from merival.user$ order by sid, owner;
exit
SQL
ran+=("nevsql: a query session on the catalog of ALPHA")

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
find "$bin" -maxdepth 1 -type f -perm -u+x -printf "    %f\n" | sort

# Last, the administration program on the demo's databases (it needs a display).
if [ -x "$bin/nevral" ]; then
  echo
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Opening nevral: in its login type the password santovel and the database service ALPHA."
    exec "$bin/nevral"
  else
    echo "No display here, so nevral is not opened; on a desktop run: NEVRAL_DATA=$NEVRAL_DATA $bin/nevral"
  fi
fi
