rem Gives MERIVAL, SANTOVEL and KOLMBAR of one database a link to every database of its
rem catalog, its own included, each named after that database's SID. Arguments: KOLMBAR
rem password, service. The statements are written to a scratch script (passwords from the
rem catalog through GET_PASS), run, and the scratch script is emptied again.
conn kolmbar/&1@&2;
set heading off
set feedback off
set pagesize 0
set linesize 1000
set verify off
set termout off
spool populate_links_&2..lst
select txt from (
  select u.n ord1, ' ' sid, 0 ord2,
         'conn ' || u.name || '/' || merival.get_pass('&2', u.name) || '@&2' txt
    from (select 1 n, 'MERIVAL' name from dual union all select 2, 'SANTOVEL' from dual
          union all select 3, 'KOLMBAR' from dual) u
  union all
  select u.n, s.sid, 1, 'drop database link ' || s.sid || ';'
    from (select 1 n, 'MERIVAL' name from dual union all select 2, 'SANTOVEL' from dual
          union all select 3, 'KOLMBAR' from dual) u, merival.sid$ s
  union all
  select u.n, s.sid, 2, 'create database link ' || s.sid || ' connect to ' || u.name ||
         ' identified by ' || merival.get_pass(s.sid, u.name) || ' using ''' || s.sid || ''';'
    from (select 1 n, 'MERIVAL' name from dual union all select 2, 'SANTOVEL' from dual
          union all select 3, 'KOLMBAR' from dual) u, merival.sid$ s)
order by ord1, sid, ord2;
spool off
@populate_links_&2..lst
set termout off
spool populate_links_&2..lst
spool off
exit;
