spool /out/SnapshotScript(1).log
prompt /********************************************************************/
prompt **  STRUCTURE OF TABLE SHOP.ORDERS
prompt /********************************************************************/
prompt **
prompt **  STRUCTURE OF DATABASE ALPHA
prompt **

prompt **
prompt ** BASTREGO.V_ORDERS  (Materialized View) 
prompt **
CONNECT SANTOVEL/santovel-REPO@REPO;
prompt Clean Old Structure
exec Cleanup_Flow('ALPHA', 'BASTREGO', 'V_ORDERS', 'BRAVO', 'SHOP', 'ORDERS_COPY');

CONNECT SANTOVEL/santovel-ALPHA@ALPHA;
CREATE OR REPLACE VIEW BASTREGO.V_ORDERS AS 
select * from SHOP.ORDERS;

SHOW ERRORS;

prompt **
prompt ** BASTREGO.L_ORDERS  (Snapshot Log Table) 
prompt **
CREATE TABLE BASTREGO.L_ORDERS
(
  SEQUENCE$$  NUMBER,
  SNAPTIME$$  DATE                          DEFAULT SYSDATE,
  DMLTYPE$$   CHAR(1)                       DEFAULT 'I',
  ERROR$$     NUMBER(5),
  FLAG$$      CHAR(1)                       DEFAULT 'X',
  SESSION_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', 'SESSION_USER'),
  OS_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', 'OS_USER'),
  ID NUMBER(10)
)
TABLESPACE DATA_MEDIUM;

prompt ** Grants 
begin BASTREGO.Grant_On_To('insert', 'L_ORDERS', 'SHOP'); end;
/
prompt ** 
prompt ** Constraints for Table BASTREGO.L_ORDERS
prompt ** 
ALTER TABLE BASTREGO.L_ORDERS ADD( 
CHECK (DMLTYPE$$ IN ('U', 'I', 'D', 'T')));

ALTER TABLE BASTREGO.L_ORDERS ADD( 
CHECK (FLAG$$ IN ('X', 'H', 'W')));

prompt **
prompt ** BASTREGO.LI_ORDERS  (Snapshot Log Index) 
prompt **
CREATE INDEX BASTREGO.LI_ORDERS ON BASTREGO.L_ORDERS
(FLAG$$, SEQUENCE$$)
NOLOGGING
TABLESPACE INDEX_MEDIUM;

prompt **
prompt ** BASTREGO.LP_ORDERS  (Snapshot Log Primary Key) 
prompt **
CREATE INDEX BASTREGO.LP_ORDERS ON BASTREGO.L_ORDERS
(ID)
NOLOGGING
TABLESPACE INDEX_MEDIUM;

prompt **
prompt ** BASTREGO.SQ_ORDERS  (Sequence) 
prompt **
CREATE SEQUENCE BASTREGO.SQ_ORDERS
  START WITH 1
  MAXVALUE 1E28
  MINVALUE 1
  CYCLE
  CACHE 20
  ORDER;

prompt **
prompt ** SHOP.TG_ORDERS  (Trigger) 
prompt **
CREATE OR REPLACE TRIGGER SHOP.TG_ORDERS
AFTER INSERT OR DELETE OR UPDATE 
ON SHOP.ORDERS REFERENCING NEW AS NEW OLD AS OLD
FOR EACH ROW
BEGIN
  IF USER <> 'SANTOVEL' THEN
   IF INSERTING THEN
     INSERT INTO BASTREGO.L_ORDERS (
      DMLTYPE$$,ID )
     VALUES (
      'I',:NEW.ID );
   ELSIF DELETING THEN
     INSERT INTO BASTREGO.L_ORDERS (
      DMLTYPE$$,ID )
     VALUES (
      'D',:OLD.ID );
   ELSE
     IF :NEW.ID <> :OLD.ID THEN
       INSERT INTO BASTREGO.L_ORDERS (
        DMLTYPE$$,ID )
       VALUES (
        'D',:OLD.ID );
       INSERT INTO BASTREGO.L_ORDERS (
        DMLTYPE$$,ID )
       VALUES (
        'I',:NEW.ID );
     ELSE
       INSERT INTO BASTREGO.L_ORDERS (
        DMLTYPE$$,ID )
       VALUES (
        'U',:OLD.ID );
     END IF;
   END IF;
  END IF;
END;
/

SHOW ERRORS;

prompt **
prompt ** BASTREGO.LQ_ORDERS  (Snapshot Log Sequence) 
prompt **
CREATE SEQUENCE BASTREGO.LQ_ORDERS
  START WITH 1
  MAXVALUE 1E28
  MINVALUE 1
  CYCLE
  CACHE 20
  ORDER;

prompt **
prompt ** BASTREGO.LG_ORDERS  (Snapshot Log Trigger) 
prompt **
CREATE OR REPLACE TRIGGER BASTREGO.LG_ORDERS
BEFORE INSERT
ON BASTREGO.L_ORDERS REFERENCING NEW AS NEW OLD AS OLD
FOR EACH ROW
DECLARE
 N NUMBER;
BEGIN
  SELECT BASTREGO.LQ_ORDERS.NEXTVAL INTO N FROM DUAL;
  :NEW.SEQUENCE$$:= N;
END;
/

SHOW ERRORS;

prompt **
prompt ** BASTREGO.TV_ORDERS  (Flow Temporary View) 
prompt **
begin
  CREATE_TEMP_VIEW('ALPHA', 'BASTREGO', 'V_ORDERS', 'TV_ORDERS', 'SHOP', 'ORDERS', 'L_ORDERS');
end;
/
prompt **
prompt ** BASTREGO.TB_ORDERS  (Flow Temporary Table) 
prompt **
begin
  CREATE_TEMP_TABLE('ALPHA', 'BASTREGO',  'V_ORDERS', 'TV_ORDERS', 'BRAVO', 'SHOP', 'ORDERS_COPY', 'TB_ORDERS');
end;
/

prompt **
CONNECT SANTOVEL/santovel-BRAVO@BRAVO;
prompt **

prompt **
prompt ** Handle Constraints
prompt **

create or replace procedure SHOP.Deferred_Constraint(ACONSTRAINT_NAME varchar2) as
begin
  execute immediate 'set constraint '||ACONSTRAINT_NAME||' deferred';
end;
/
show errors

exec  SANTOVEL.PREPARE_FOREIGN_KEYS('SHOP', 'ORDERS_COPY');

CREATE TABLE SHOP.ORDERS_COPY (ID NUMBER(10) NOT NULL)
TABLESPACE DATA_SMALL;
COMMENT ON TABLE SHOP.ORDERS_COPY IS 'a copy';

prompt **
prompt **  POPULATE  SHOP.ORDERS_COPY@BRAVO
prompt **
truncate table SHOP.ORDERS_COPY;
declare
i integer:= 0;
begin
	for rec in (select rowid from SHOP.ORDERS@ALPHA) loop
	 	 insert into SHOP.ORDERS_COPY select * from SHOP.ORDERS@ALPHA where rowid = rec.rowid;
		 if mod(i, 1024) = 0 then
			 commit;
		   i:= 0;
		 end if;
		 i:= i + 1;
	end loop;
	commit;
end;
/

prompt /********************************************************************/
prompt **  STRUCTURE OF TABLE MERIVAL.SID$
prompt /********************************************************************/
prompt **
prompt **  STRUCTURE OF DATABASE BRAVO
prompt **

prompt **
prompt ** BASTREGO.V_SID$  (Materialized View) 
prompt **
CONNECT MERIVAL/merival-REPO@REPO;
prompt Clean Old Structure
exec Cleanup_Flow('BRAVO', 'BASTREGO', 'V_SID$', 'ALPHA', 'MERIVAL', 'SID$');

CONNECT SANTOVEL/santovel-BRAVO@BRAVO;
CREATE OR REPLACE VIEW BASTREGO.V_SID$ AS 
select * from MERIVAL.SID$;

SHOW ERRORS;

prompt **
prompt ** BASTREGO.L_SID$  (Snapshot Log Table) 
prompt **
CREATE TABLE BASTREGO.L_SID$
(
  SEQUENCE$$  NUMBER,
  SNAPTIME$$  DATE                          DEFAULT SYSDATE,
  DMLTYPE$$   CHAR(1)                       DEFAULT 'I',
  ERROR$$     NUMBER(5),
  FLAG$$      CHAR(1)                       DEFAULT 'X',
  SESSION_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', 'SESSION_USER'),
  OS_USER$$ VARCHAR2(30)               DEFAULT SYS_CONTEXT('USERENV', 'OS_USER'),
  SID VARCHAR2(30),
  SEQ NUMBER,
  CREATED DATE,
  PRICE NUMBER(12, 2)
)
TABLESPACE DATA_LARGE;

prompt ** Grants 
begin BASTREGO.Grant_On_To('insert', 'L_SID$', 'MERIVAL'); end;
/
prompt ** 
prompt ** Constraints for Table BASTREGO.L_SID$
prompt ** 
ALTER TABLE BASTREGO.L_SID$ ADD( 
CHECK (DMLTYPE$$ IN ('U', 'I', 'D', 'T')));

ALTER TABLE BASTREGO.L_SID$ ADD( 
CHECK (FLAG$$ IN ('X', 'H', 'W')));

prompt **
prompt ** BASTREGO.LI_SID$  (Snapshot Log Index) 
prompt **
CREATE INDEX BASTREGO.LI_SID$ ON BASTREGO.L_SID$
(FLAG$$, SEQUENCE$$)
NOLOGGING
TABLESPACE INDEX_LARGE;

prompt **
prompt ** BASTREGO.LP_SID$  (Snapshot Log Primary Key) 
prompt **
CREATE INDEX BASTREGO.LP_SID$ ON BASTREGO.L_SID$
(SID,SEQ,CREATED)
NOLOGGING
TABLESPACE INDEX_LARGE;

prompt **
prompt ** BASTREGO.SQ_SID$  (Sequence) 
prompt **
CREATE SEQUENCE BASTREGO.SQ_SID$
  START WITH 1
  MAXVALUE 1E28
  MINVALUE 1
  CYCLE
  CACHE 20
  ORDER;

prompt **
prompt ** MERIVAL.TG_SID$  (Trigger) 
prompt **
CREATE OR REPLACE TRIGGER MERIVAL.TG_SID$
AFTER INSERT OR DELETE OR UPDATE 
ON MERIVAL.SID$ REFERENCING NEW AS NEW OLD AS OLD
FOR EACH ROW
BEGIN
  IF USER <> 'MERIVAL' THEN
   IF INSERTING THEN
     INSERT INTO BASTREGO.L_SID$ (
      DMLTYPE$$,SID,SEQ,CREATED )
     VALUES (
      'I',:NEW.SID,:NEW.SEQ,:NEW.CREATED );
   ELSIF DELETING THEN
     INSERT INTO BASTREGO.L_SID$ (
      DMLTYPE$$,SID,SEQ,CREATED )
     VALUES (
      'D',:OLD.SID,:OLD.SEQ,:OLD.CREATED );
   ELSE
     IF :NEW.SID <> :OLD.SID OR :NEW.SEQ <> :OLD.SEQ OR :NEW.CREATED <> :OLD.CREATED THEN
       INSERT INTO BASTREGO.L_SID$ (
        DMLTYPE$$,SID,SEQ,CREATED )
       VALUES (
        'D',:OLD.SID,:OLD.SEQ,:OLD.CREATED );
       INSERT INTO BASTREGO.L_SID$ (
        DMLTYPE$$,SID,SEQ,CREATED )
       VALUES (
        'I',:NEW.SID,:NEW.SEQ,:NEW.CREATED );
     ELSE
       INSERT INTO BASTREGO.L_SID$ (
        DMLTYPE$$,SID,SEQ,CREATED )
       VALUES (
        'U',:OLD.SID,:OLD.SEQ,:OLD.CREATED );
     END IF;
   END IF;
  END IF;
END;
/

SHOW ERRORS;

ALTER TRIGGER MERIVAL.TG_SID$ DISABLE;
prompt **
prompt ** BASTREGO.LQ_SID$  (Snapshot Log Sequence) 
prompt **
CREATE SEQUENCE BASTREGO.LQ_SID$
  START WITH 1
  MAXVALUE 1E28
  MINVALUE 1
  CYCLE
  CACHE 20
  ORDER;

prompt **
prompt ** BASTREGO.LG_SID$  (Snapshot Log Trigger) 
prompt **
CREATE OR REPLACE TRIGGER BASTREGO.LG_SID$
BEFORE INSERT
ON BASTREGO.L_SID$ REFERENCING NEW AS NEW OLD AS OLD
FOR EACH ROW
DECLARE
 N NUMBER;
BEGIN
  SELECT BASTREGO.LQ_SID$.NEXTVAL INTO N FROM DUAL;
  :NEW.SEQUENCE$$:= N;
END;
/

SHOW ERRORS;

prompt **
prompt ** BASTREGO.TV_SID$  (Flow Temporary View) 
prompt **
begin
  CREATE_TEMP_VIEW('BRAVO', 'BASTREGO', 'V_SID$', 'TV_SID$', 'MERIVAL', 'SID$', 'L_SID$');
end;
/
prompt **
prompt ** BASTREGO.TB_SID$  (Flow Temporary Table) 
prompt **
begin
  CREATE_TEMP_TABLE('BRAVO', 'BASTREGO',  'V_SID$', 'TV_SID$', 'ALPHA', 'MERIVAL', 'SID$', 'TB_SID$');
end;
/

prompt **
CONNECT SANTOVEL/santovel-ALPHA@ALPHA;
prompt **

prompt **
prompt ** Handle Constraints
prompt **

create or replace procedure MERIVAL.Deferred_Constraint(ACONSTRAINT_NAME varchar2) as
begin
  execute immediate 'set constraint '||ACONSTRAINT_NAME||' deferred';
end;
/
show errors

exec  SANTOVEL.PREPARE_FOREIGN_KEYS('MERIVAL', 'SID$');


CONNECT SANTOVEL/santovel-REPO@REPO;
prompt **
prompt ** Internal Replication Catalog
prompt ** SHOP.ORDERS@ALPHA->SHOP.ORDERS_COPY@BRAVO
prompt **
BEGIN
  REPLACE_INTERNAL_SNAPS(
	'ALPHA',
	'BASTREGO',
	'V_ORDERS',
	'BRAVO',
	'SHOP',
	'ORDERS_COPY',
	NULL,
	'SALES',
	'SHOP',
	'ORDERS',
	'TV_ORDERS',
	'TB_ORDERS',
	1,
	32,
	1024,
	'SHOP',
	'ORDERS',
	1,
	'SQ_ORDERS',
	'TG_ORDERS',
	'L_ORDERS',
	'LI_ORDERS',
	'LP_ORDERS',
	'LQ_ORDERS',
	'LG_ORDERS',
	1,
	'F',
	1,
	1,
	1,
	1);
END;
/

prompt **
prompt ** Internal Replication Catalog
prompt ** MERIVAL.SID$@BRAVO->MERIVAL.SID$@ALPHA
prompt **
BEGIN
  REPLACE_INTERNAL_SNAPS(
	'BRAVO',
	'BASTREGO',
	'V_SID$',
	'ALPHA',
	'MERIVAL',
	'SID$',
	NULL,
	'CATALOG',
	'MERIVAL',
	'SID$',
	'TV_SID$',
	'TB_SID$',
	0,
	999,
	,
	'MERIVAL',
	'SID$',
	0,
	'SQ_SID$',
	'TG_SID$',
	'L_SID$',
	'LI_SID$',
	'LP_SID$',
	'LQ_SID$',
	'LG_SID$',
	2,
	'C',
	1,
	0,
	1,
	0);
END;
/


prompt **
prompt ** Internal Replication Jobs
prompt **
CONNECT SANTOVEL/santovel-REPO@REPO;
BEGIN
  INSERT_JOB(
	'ALPHA',
	'BASTREGO',
	'V_ORDERS',
	'BRAVO',
	'SHOP',
	'ORDERS_COPY',
	'FIXED_HOUR(''08:00:00'', ''20:00:00'')');
END;
/

BEGIN
  UPDATE_JOB(
	'ALPHA',
	'BASTREGO',
	'V_ORDERS',
	'BRAVO',
	'SHOP',
	'ORDERS_COPY');
END;
/

CONNECT MERIVAL/merival-REPO@REPO;
BEGIN
  INSERT_JOB(
	'BRAVO',
	'BASTREGO',
	'V_SID$',
	'ALPHA',
	'MERIVAL',
	'SID$',
	'SYSDATE + 1/24');
END;
/

CONNECT SANTOVEL/santovel-REPO@REPO;
BEGIN
  UPDATE_JOB(
	'BRAVO',
	'BASTREGO',
	'V_SID$',
	'ALPHA',
	'MERIVAL',
	'SID$');
END;
/

exit 0;
