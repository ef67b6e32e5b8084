rem A truncated source table of a snapshot flow: its flows' logs get a "T" row, so that the
rem truncation reaches the targets that allow it. Arguments: SYS password, service.
conn sys/&1@&2 as sysdba;
set define off
set feedback off
create or replace trigger sys.tr_truncate_replication
after truncate on database
declare
  db varchar2(30);
begin
  if ora_dict_obj_type = 'TABLE' then
    select instance_name into db from v$instance;
    for f in (select distinct o.source_mview_owner, o.source_snap_log_table_name
                from santovel.rpl_flow_objects o
               where o.source_sid = db and o.source_table_owner = ora_dict_obj_owner
                 and o.source_table_name = ora_dict_obj_name
                 and o.source_snap_log_table_name is not null) loop
      execute immediate 'insert into ' || f.source_mview_owner || '.' ||
                        f.source_snap_log_table_name || ' (dmltype$$) values (''T'')';
    end loop;
  end if;
end;
/
show errors
exit;
