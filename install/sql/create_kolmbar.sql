rem The scheduler schema has no tables of its own; its routines come with its sources.
rem Arguments: KOLMBAR password, service.
conn kolmbar/&1@&2;
set feedback off
select 'KOLMBAR ready on ' || instance_name from v$instance;
exit;
