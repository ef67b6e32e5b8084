rem Run as MERIVAL: the other schemas read and write the catalog.
set feedback off
grant select, insert, update, delete on merival.sid$ to santovel, kolmbar;
grant select, insert, update, delete on merival.user$ to santovel, kolmbar;
grant select, insert, update, delete on merival.manager$ to santovel, kolmbar;
grant select, insert, update, delete on merival.service$ to santovel, kolmbar;
grant select, insert, update, delete on merival.http$ to santovel, kolmbar;
grant select, insert, update, delete on merival.dad$ to santovel, kolmbar;
grant select, insert, update, delete on merival.group$ to santovel, kolmbar;
grant select, insert, update, delete on merival.source_tab$ to santovel, kolmbar;
grant select, insert, update, delete on merival.materialized_view$ to santovel, kolmbar;
grant select, insert, update, delete on merival.snapshot$ to santovel, kolmbar;
grant select, insert, update, delete on merival.target_tab$ to santovel, kolmbar;
grant select, insert, update, delete on merival.flow$ to santovel, kolmbar;
grant select, insert, update, delete on merival.flow_object$ to santovel, kolmbar;
grant select, insert, update, delete on merival.flow_stat$ to santovel, kolmbar;
grant execute on merival.get_pass to santovel, kolmbar, bastrego;
grant execute on merival.pass to santovel, kolmbar;
exit;
