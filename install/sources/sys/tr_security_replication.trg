rem Refuses DDL on the replication's objects by anyone but the kernel's schemas and SYS.
rem Created disabled; setup enables it when asked to. Arguments: SYS password, service.
conn sys/&1@&2 as sysdba;
set define off
set feedback off
create or replace trigger sys.tr_security_replication
before create or alter or drop on database
begin
  if ora_login_user not in ('SYS', 'SYSTEM', 'MERIVAL', 'SANTOVEL', 'KOLMBAR', 'BASTREGO')
     and ora_dict_obj_owner in ('MERIVAL', 'SANTOVEL', 'KOLMBAR', 'BASTREGO') then
    raise_application_error(-20010, 'Object ' || ora_dict_obj_owner || '.' || ora_dict_obj_name ||
                            ' belongs to the replication; ' || ora_login_user ||
                            ' may not change it');
  end if;
end;
/
show errors
alter trigger sys.tr_security_replication disable;
exit;
