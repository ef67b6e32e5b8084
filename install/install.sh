#!/usr/bin/env bash
# Installs the replication kernel into two databases the way setup's "Install Simple Demo in
# Two Databases" does: the same files, in the same order, with the same arguments.
#
#   install.sh MAIN SECOND
#
# The passwords come from the environment: SYS_PASSWORD (of both databases), MERIVAL_PASSWORD,
# SANTOVEL_PASSWORD, KOLMBAR_PASSWORD, BASTREGO_PASSWORD; the manager server of both databases
# from MANAGER_HOST, MANAGER_IP and MANAGER_PORT. SQL*Plus is $NEVRAL_SQLPLUS (the embedded
# database's nevsql beside this folder when unset). Every step can run again.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
main="${1:?usage: install.sh MAIN SECOND}"
second="${2:?usage: install.sh MAIN SECOND}"
export NEVRAL_SQLPLUS="${NEVRAL_SQLPLUS:-$here/nevsql}"
sqlplus="$NEVRAL_SQLPLUS"
sys="${SYS_PASSWORD:-change_on_install}"
pM="${MERIVAL_PASSWORD:-merival}"
pS="${SANTOVEL_PASSWORD:-santovel}"
pK="${KOLMBAR_PASSWORD:-kolmbar}"
pB="${BASTREGO_PASSWORD:-bastrego}"
mhost="${MANAGER_HOST:-$(hostname)}"
mip="${MANAGER_IP:-127.0.0.1}"
mport="${MANAGER_PORT:-3223}"
dbs=("$main" "$second")
log="$here/sql/install.log"
: >"$log"
# The scripts written on the way (one holds the schemas' passwords) are private to this run:
# two installations at once must not read each other's half-written files.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A command whose output setup discards and whose status it does not look at.
run() { (cd "$folder" && "$@") >>"$log" 2>&1 </dev/null; }
# Statements on a connection, errors ignored (setup's ExecuteIgnoringErrors).
sql_as() { local who="$1"; shift; printf '%s\n' "$@" "exit;" | "$sqlplus" -S "$who" >>"$log" 2>&1; }
enter() { folder="$here/$1"; cd "$folder" || { echo "cannot enter $folder" >&2; exit 1; }; }

# One value read as SYS, without blanks.
sys_value() {
  printf '%s\n' "set heading off" "set feedback off" "set pagesize 0" "$2" "exit;" |
    "$sqlplus" -S "sys/$sys@$1 as sysdba" | tr -d '[:space:]'
}
version() {
  sys_value "$1" "select substr(value\$, 1, instr(value\$, '.')-1) from SYS.PROPS\$ where name = 'NLS_RDBMS_VERSION';"
}

# Loads one source folder into one database through a driver script written into it.
load_sources() {
  local f="$1" db="$2" who="$3" mask files
  case "$(version "$db")" in 8) mask='*.wrap8i' ;; 9) mask='*.wrap9i' ;; 10) mask='*.wrap10g' ;; *) return ;; esac
  mapfile -t files < <(cd "$here/$f" && ls -1 $mask 2>/dev/null | sort)
  [ ${#files[@]} -gt 0 ] || return 0
  enter "$f"
  {
    [ "$f" = sources/sys ] && echo "conn sys/&1@&2 as sysdba;"
    echo "set define off"; echo "set echo off"; echo "set feed off"
    for x in "${files[@]}"; do echo "@$here/$f/$x;"; done
    echo "exit;"; echo
  } >"$work/create_sources.sql"
  if [ "$f" = sources/sys ]; then
    run "$sqlplus" /nolog "@$work/create_sources.sql" "$sys" "$db"
  else
    run "$sqlplus" "$who@$db" "@$work/create_sources.sql"
  fi
}

echo "Creating Users."
for db in "${dbs[@]}"; do
  for u in MERIVAL:$pM SANTOVEL:$pS KOLMBAR:$pK BASTREGO:$pB; do
    sql_as "sys/$sys@$db as sysdba" "DROP USER ${u%%:*} CASCADE;" \
      "CREATE USER ${u%%:*} IDENTIFIED BY ${u#*:} DEFAULT TABLESPACE DATA_SMALL PROFILE DEFAULT ACCOUNT UNLOCK;" \
      "GRANT DBA TO ${u%%:*};" "GRANT ALL PRIVILEGES TO ${u%%:*};"
  done
done

echo "Preparing schemas."
enter sql
for db in "${dbs[@]}"; do run "$sqlplus" /nolog "@$here/sql/create_sys.sql" "$sys" "$db"; done
for db in "${dbs[@]}"; do load_sources sources/sys "$db" sys; done

# A schema's step: its creation script, its sources, its grants, each on every database.
schema_step() {
  local user="$1" pw="$2"
  enter sql
  for db in "${dbs[@]}"; do run "$sqlplus" /nolog "@create_$user.sql" "$pw" "$db"; done
  for db in "${dbs[@]}"; do load_sources "sources/$user" "$db" "$user/$pw"; done
  enter sql
  for db in "${dbs[@]}"; do run "$sqlplus" "$user/$pw@$db" "@grants_$user.sql"; done
}

echo "Creating MERIVAL Schema."
schema_step merival "$pM"

echo "Creating SANTOVEL Schema."
enter sql
for db in "${dbs[@]}"; do run sh loadsocket "$pS" "$db"; done
for db in "${dbs[@]}"; do
  sql_as "sys/$sys@$db as sysdba" "begin dbms_java.grant_permission( 'SANTOVEL', 'SYS:java.net.SocketPermission', '*', 'connect,resolve' ); end;" "/"
done
schema_step santovel "$pS"

echo "Creating KOLMBAR Schema."
schema_step kolmbar "$pK"

echo "Creating BASTREGO Schema."
for db in "${dbs[@]}"; do load_sources sources/bastrego "$db" "bastrego/$pB"; done
enter sql
for db in "${dbs[@]}"; do run "$sqlplus" "kolmbar/$pK@$db" @compile_schemas.sql; done
for db in "${dbs[@]}"; do
  sql_as "sys/$sys@$db as sysdba" "alter package sys.tuning compile;" "alter package sys.tuning compile body;"
done
for db in "${dbs[@]}"; do
  sql_as "sys/$sys@$db as sysdba" "DECLARE   X NUMBER; BEGIN   delete from sys.job\$   where what = 'SYS.TUNING.COLLECT_INFO;';   commit;   SYS.DBMS_JOB.SUBMIT   ( job       => X     ,what      => 'SYS.TUNING.COLLECT_INFO;'     ,next_date => SYSDATE     ,interval  => 'SYSDATE + 15/1440'     ,no_parse  => TRUE   );   commit; END;" "/"
done
for db in "${dbs[@]}"; do
  run "$sqlplus" /nolog "@$here/sources/sys/tr_truncate_replication.trg" "$sys" "$db"
  run "$sqlplus" /nolog "@$here/sources/sys/tr_security_replication.trg" "$sys" "$db"
  if [ "${ENABLE_SECURITY_REPLICATION:-0}" = 1 ]; then
    sql_as "sys/$sys@$db as sysdba" "alter trigger tr_security_replication enable;"
  fi
done

echo "Creating Databases Links."
link() { run "$sqlplus" /nolog "@$here/sql/create_database_links.sql" "$@"; }
link merival "$pM" "$main" "$second" "$pM"; link santovel "$pS" "$main" "$second" "$pS"
link kolmbar "$pK" "$main" "$second" "$pK"; link merival "$pM" "$second" "$main" "$pM"
link santovel "$pS" "$second" "$main" "$pS"; link kolmbar "$pK" "$second" "$main" "$pK"

echo "Testing databases links."
for u in merival:$pM santovel:$pS kolmbar:$pK; do
  for pair in "$main:$second" "$second:$main"; do
    out=$(printf '%s\n' "select 1 from dual@${pair#*:};" "exit;" | "$sqlplus" -S "${u%%:*}/${u#*:}@${pair%%:*}" 2>&1)
    if ! grep -q '^ *1$' <<<"$out"; then
      echo "The link ${pair#*:} of ${u%%:*} in ${pair%%:*} does not answer:" >&2
      echo "$out" >&2
      exit 1
    fi
  done
done

echo "Preparing replication structure."
global() { sys_value "$1" "select global_name from global_name;"; }
machine() { sys_value "$1" "select host_name from v\$instance;"; }
sid_row() {
  local db="$1" alias="$2" g h
  g=$(global "$db"); h=$(machine "$db")
  echo "insert into MERIVAL.SID\$(SID, HOST_NAME, IP, SHORT_NAME, DB_NAME, DB_DOMAIN) values('$db', '$h', '$(getent ahostsv4 "$h" 2>/dev/null | awk 'NR==1{print $1}' || true)', '$alias', '${g%%.*}', '$( [ "$g" = "${g#*.}" ] || echo "${g#*.}")');"
}
sql_as "merival/$pM@$main" "begin  delete MERIVAL.SERVICE\$;  delete MERIVAL.MANAGER\$;  delete MERIVAL.USER\$;  delete MERIVAL.SID\$;  commit; end;" "/"
sql_as "sys/$sys@$main as sysdba" "$(sid_row "$main" "${MAIN_ALIAS:-${main:0:3}}")" "$(sid_row "$second" "${SECOND_ALIAS:-${second:0:3}}")" "commit;"
rows=()
for u in MERIVAL:$pM SANTOVEL:$pS KOLMBAR:$pK BASTREGO:$pB; do
  for db in "${dbs[@]}"; do rows+=("insert into MERIVAL.USER\$(SID, OWNER, PASSWORD) values('$db', '${u%%:*}', '${u#*:}');"); done
done
sql_as "merival/$pM@$main" "${rows[@]}" "commit;"
sql_as "sys/$sys@$main as sysdba" \
  "insert into MERIVAL.MANAGER\$(MID#, HOST_NAME, IP, PORT) values(1, '$mhost', '$mip', '$mport');" \
  "insert into MERIVAL.SERVICE\$(SID, MID#, ORDER#, TIMEOUT) values('$main', 1, 1, 5000);" \
  "insert into MERIVAL.SERVICE\$(SID, MID#, ORDER#, TIMEOUT) values('$second', 1, 1, 5000);" "commit;"
enter sql
for db in "${dbs[@]}"; do run "$sqlplus" /nolog @populate_links.sql "$pK" "$db"; done
tab=$'\t'
sql_as "merival/$pM@$second" "begin  delete MERIVAL.SERVICE\$;  delete MERIVAL.MANAGER\$;  delete MERIVAL.USER\$;  delete MERIVAL.SID\$;  insert into MERIVAL.SID\$ select * from MERIVAL.SID\$@$main;  for r in (select ${tab}${tab}${tab}${tab}${tab}${tab} SID, ${tab}${tab}${tab}${tab}${tab}${tab} OWNER, ${tab}${tab}${tab}${tab}${tab}${tab} decode(PASSWORD, null, null, replace(Pass.DECRYPT@$main(PASSWORD), CHR(0), '')) PASSWORD ${tab}${tab}${tab}${tab}${tab}  from MERIVAL.USER\$@$main) loop    insert into MERIVAL.USER\$(SID, OWNER, PASSWORD) ${tab} values(r.SID, r.OWNER, r.PASSWORD);  end loop;  insert into MERIVAL.MANAGER\$ select * from MERIVAL.MANAGER\$@$main;  insert into MERIVAL.SERVICE\$ select * from MERIVAL.SERVICE\$@$main;  commit; end;" "/"

echo "Creating replication structure."
{
  echo "spool $work/create_replication.log"
  sed -e "s/<SID1_ALIAS>/${MAIN_ALIAS:-${main:0:3}}/g" -e "s/<SID2_ALIAS>/${SECOND_ALIAS:-${second:0:3}}/g" \
      -e "s/<SID1>/$main/g" -e "s/<SID2>/$second/g" \
      -e "s/<MERIVAL_PASS>/$pM/g" -e "s/<SANTOVEL_PASS>/$pS/g" "$here/sql/template_create_replication.sql"
  echo "exit 0;"; echo
} >"$work/create_replication.sql"
run "$sqlplus" /nolog "@$work/create_replication.sql"

echo "Applying the configuration."
enter sql
for db in "${dbs[@]}"; do run "$sqlplus" /nolog @populate_links.sql "$pK" "$db"; done
echo "Kernel installed in $main and $second (SQL*Plus output in $log)."
