rem The socket routine, loaded by loadsocket: sends one request line to a manager server
rem and returns the server's answer ("FOI" when it took the request), or null when no
rem server answered within the time-out (milliseconds).
set define off
set feedback off
create or replace function santovel.call_manager(
  aip varchar2, aport number, atimeout number, arequest varchar2) return varchar2 as
  c      utl_tcp.connection;
  answer varchar2(32767);
  n      pls_integer;
  wait   number := nvl(atimeout, 5000) / 1000;
begin
  c := utl_tcp.open_connection(remote_host => aip, remote_port => aport, tx_timeout => wait);
  answer := utl_tcp.get_line(c, true); -- the greeting
  if answer is null then
    answer := ' ';
  end if;
  if answer not like 'FALA%' then
    utl_tcp.close_connection(c);
    return null;
  end if;
  n := utl_tcp.write_line(c, arequest);
  answer := utl_tcp.get_line(c, true);
  n := utl_tcp.write_line(c, 'VALEU');
  utl_tcp.close_connection(c);
  return answer;
exception
  when others then
    begin utl_tcp.close_connection(c); exception when others then null; end;
    return null;
end;
/
show errors
exit;
