rem The catalog of the member <SID2> (<SID2_ALIAS>) as the new member <SID1> (<SID1_ALIAS>) sees it.
conn merival/<MERIVAL_PASS>@<SID2>;
select count(*) "Flows of <SID2_ALIAS>" from merival.flow$;
select count(*) "Databases seen from <SID1_ALIAS>" from merival.sid$@<SID1>;
