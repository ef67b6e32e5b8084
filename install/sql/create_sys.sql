rem Prepares SYS for the replication kernel: the public names by which the programs and the
rem generated scripts call the kernel's routines. Arguments: SYS password, service.
conn sys/&1@&2 as sysdba;
set define off
set feedback off
create or replace public synonym get_db_name for kolmbar.get_db_name;
create or replace public synonym remove_job for kolmbar.remove_job;
create or replace public synonym submit_job for kolmbar.submit_job;
create or replace public synonym get_pass for merival.get_pass;
create or replace public synonym pass for merival.pass;
create or replace public synonym get_object_name for santovel.get_object_name;
create or replace public synonym execute_immediate for santovel.execute_immediate;
create or replace public synonym get_name for santovel.get_name;
create or replace public synonym is_there_object for santovel.is_there_object;
create or replace public synonym cleanup_flow for santovel.cleanup_flow;
create or replace public synonym create_temp_view for santovel.create_temp_view;
create or replace public synonym create_temp_table for santovel.create_temp_table;
create or replace public synonym prepare_foreign_keys for santovel.prepare_foreign_keys;
create or replace public synonym get_ddl_table for santovel.get_ddl_table;
create or replace public synonym create_table_from_view for santovel.create_table_from_view;
create or replace public synonym replace_internal_snaps for santovel.replace_internal_snaps;
create or replace public synonym replace_internal_mviews for santovel.replace_internal_mviews;
create or replace public synonym insert_job for santovel.insert_job;
create or replace public synonym update_job for santovel.update_job;
create or replace public synonym delete_flow for santovel.delete_flow;
create or replace public synonym start_replication for santovel.start_replication;
create or replace public synonym stop_replication for santovel.stop_replication;
create or replace public synonym start_replication_group for santovel.start_replication_group;
create or replace public synonym stop_replication_group for santovel.stop_replication_group;
create or replace public synonym rpl_flows for santovel.rpl_flows;
create or replace public synonym rpl_flow_objects for santovel.rpl_flow_objects;
create or replace public synonym rpl_cons_columns_pk for santovel.rpl_cons_columns_pk;
rem The job queue is SYS's: the flow pages read and change their jobs' intervals over the
rem links, which a DBA role alone does not allow on the dictionary's tables.
grant select, update on sys.job$ to merival, santovel, kolmbar;
rem The catalog's passwords are encrypted by MERIVAL's PASS package.
grant execute on sys.dbms_crypto to merival;
exit;
