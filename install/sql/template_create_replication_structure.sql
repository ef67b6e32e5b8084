rem Replication structure between the new member <SID1> (<SID1_ALIAS>) and the member <SID2>
rem (<SID2_ALIAS>): checks that <SID2> reaches the new member through its links.
conn merival/<MERIVAL_PASS>@<SID2>;
select count(*) "<SID1_ALIAS> databases" from merival.sid$@<SID1>;
conn santovel/<SANTOVEL_PASS>@<SID2>;
select kolmbar.get_db_name@<SID1> "Reached" from dual;
