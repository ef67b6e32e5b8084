rem Run as KOLMBAR: every schema may read the database's name and schedule a flow's job.
set feedback off
grant execute on kolmbar.get_db_name to merival, santovel, bastrego;
grant execute on kolmbar.submit_job to merival, santovel;
grant execute on kolmbar.remove_job to merival, santovel;
exit;
