rem Replication structure of a new set of two databases, <SID1> (<SID1_ALIAS>) and <SID2>
rem (<SID2_ALIAS>): checks that each reaches the other's catalog through its links.
conn merival/<MERIVAL_PASS>@<SID1>;
select count(*) "<SID2_ALIAS> databases" from merival.sid$@<SID2>;
conn santovel/<SANTOVEL_PASS>@<SID1>;
select kolmbar.get_db_name@<SID2> "Reached" from dual;
conn merival/<MERIVAL_PASS>@<SID2>;
select count(*) "<SID1_ALIAS> databases" from merival.sid$@<SID1>;
conn santovel/<SANTOVEL_PASS>@<SID2>;
select kolmbar.get_db_name@<SID1> "Reached" from dual;
