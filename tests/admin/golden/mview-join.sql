spool /tmp/my.log.dir/MViewScript(07.03.2008_14.05.09).log
prompt /********************************************************************/
prompt **  STRUCTURE OF MATERIALIZED VIEW SALES.ORDERS_SP
prompt /********************************************************************/
prompt **
prompt **  STRUCTURE OF DATABASE ALPHA
prompt **
CONNECT SANTOVEL/santovel-REPO@REPO;
prompt **

prompt **
prompt ** BASTREGO.V_ORDERS_SP  (Materialized View) 
prompt **
prompt Clean Old Structure
exec Cleanup_Flow('ALPHA', 'BASTREGO', 'V_ORDERS_SP', 'BRAVO', 'SHOP', 'ORDERS_SP');

CONNECT SANTOVEL/santovel-ALPHA@ALPHA;

CREATE OR REPLACE VIEW BASTREGO.V_ORDERS_SP AS 
select o.id, o.amount, c.name
from shop.orders o join shop.customers c on c.id = o.customer_id
where c.name like 'S%';

SHOW ERRORS;

CONNECT SANTOVEL/santovel-REPO@REPO;

prompt **
prompt ** SHOP.ORDERS_SP  (Target Table) 
prompt **
exec Create_Table_From_View('ALPHA', 'BASTREGO', 'V_ORDERS_SP', 'BRAVO', 'SHOP', 'ORDERS_SP', 'DATA_SMALL');


prompt **
prompt ** Internal Replication Catalog
prompt ** BASTREGO.V_ORDERS_SP@ALPHA->SHOP.ORDERS_SP@BRAVO
prompt **

BEGIN
  REPLACE_INTERNAL_MVIEWS(
	'ALPHA',
	'BASTREGO',
	'V_ORDERS_SP',
	'BRAVO',
	'SHOP',
	'ORDERS_SP',
	'SHOP',
	'SALES',
	'ORDERS_SP',
	1,
	32);
END;
/

prompt **
prompt ** Internal Replication Jobs
prompt **

BEGIN
  INSERT_JOB(
	'ALPHA',
	'BASTREGO',
	'V_ORDERS_SP',
	'BRAVO',
	'SHOP',
	'ORDERS_SP',
	'FIXED_HOUR(''08:00:00'', ''20:00:00'')');
END;
/


BEGIN
  UPDATE_JOB(
	'ALPHA',
	'BASTREGO',
	'V_ORDERS_SP',
	'BRAVO',
	'SHOP',
	'ORDERS_SP');
END;
/

exit 0;
