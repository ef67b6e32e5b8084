rem Catalog of the new member <SID1> (<SID1_ALIAS>) as the member <SID2> (<SID2_ALIAS>) has it.
conn merival/<MERIVAL_PASS>@<SID2>;
select count(*) "Flows of <SID2_ALIAS>" from merival.flow$;
