rem A database link for one kernel schema. Arguments: schema (merival, santovel or kolmbar),
rem its password on the source database, the source service, the target service, its
rem password on the target database. The link bears the target service's name.
conn &1/&2@&3;
set feedback off
set verify off
drop database link &4;
create database link &4 connect to &1 identified by &5 using '&4';
exit;
