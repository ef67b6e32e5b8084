rem Run as SANTOVEL: the kernel's routines and views for the other schemas.
set feedback off
grant select on santovel.rpl_flows to merival, kolmbar;
grant select on santovel.rpl_flow_objects to merival, kolmbar;
grant select on santovel.rpl_cons_columns_pk to merival, kolmbar;
grant execute on santovel.replication to merival, kolmbar;
grant execute on santovel.delete_flow to merival, kolmbar;
grant execute on santovel.insert_job to merival;
grant execute on santovel.cleanup_flow to merival;
grant execute on santovel.execute_immediate to merival, kolmbar;
exit;
