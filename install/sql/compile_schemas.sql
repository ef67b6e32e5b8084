rem Run as KOLMBAR after every schema's sources are loaded: compiles the kernel's packages
rem again so that each sees the others.
set feedback off
alter package merival.pass compile;
alter package santovel.replication compile;
alter package santovel.replication compile body;
exit;
