rem Replication structure between the new member <SID1> (<SID1_ALIAS>) and the member <SID2>
rem (<SID2_ALIAS>): the two replicate their catalogs to each other.
conn merival/<MERIVAL_PASS>@<SID2>;
prompt Catalog flows between <SID2> and <SID1>
exec santovel.create_catalog_flows('<SID2>', '<SID1>');
