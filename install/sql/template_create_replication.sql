rem Replication structure of a new set of two databases, <SID1> (<SID1_ALIAS>) and <SID2>
rem (<SID2_ALIAS>): each replicates its catalog to the other.
conn merival/<MERIVAL_PASS>@<SID1>;
prompt Catalog flows between <SID1> and <SID2>
exec santovel.create_catalog_flows('<SID1>', '<SID2>');
select count(*) "Catalog flows" from merival.flow$ where flow_category = 'CATALOG';
