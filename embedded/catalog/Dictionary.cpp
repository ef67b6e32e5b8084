/*
 * Builds and maintains an Oracle-style data dictionary stored in SQLite tables whose names are
 * quoted "SYS.X" identifiers. createDictionary makes a new database in one transaction: the SYS
 * tables, seed users, tablespaces, properties and parameters, the dictionary views, their PUBLIC
 * synonyms and PUBLIC grants. upgradeDictionary brings an older file forward through ordered
 * steps, each guarded by a probe query. Dictionary methods then read and write users, objects and
 * columns in OBJ$, COL$, VIEW$ and SYN$. They route their SQL through sql(), which redirects every
 * "SYS. name to an attached schema when one is set. The SYS tables and views are registered as
 * NATIVE objects, so name lookups find them like user objects.
 */
#include "Dictionary.h"

#include "embedded/OraError.h"
#include "embedded/storage/DataDirectory.h"
#include "embedded/translate/SqlFunctions.h"

#include <QDateTime>
#include <QRegularExpression>
#include <functional>

namespace nevdb {

namespace {

// A distributed transaction's decision, kept by its coordinator until every other database
// committed its part: the redo of that part, to make it again there after a crash.
const char *const kPendingTrans =
    R"(CREATE TABLE "SYS.PENDING_TRANS$" ("GLOBAL_TRAN_ID" VARCHAR2(64), "DB" VARCHAR2(128),
       "STATE" VARCHAR2(16), "REDO" BLOB, "FAIL_TIME" DATE, "RETRY_TIME" DATE,
       PRIMARY KEY ("GLOBAL_TRAN_ID", "DB")))";
// In a participant: the distributed transactions whose part it committed, written in that
// part's own transaction.
const char *const kTranDone =
    R"(CREATE TABLE "SYS.TRAN_DONE$" ("GLOBAL_TRAN_ID" VARCHAR2(64) PRIMARY KEY,
       "COORDINATOR" VARCHAR2(128), "COMMIT_TIME" DATE))";

// The SYS tables, in SQLite's own SQL. Their names and columns are Oracle's where the
// programs read them (OBJ$, VIEW$, PROPS$), so the same names serve both.
const char *const kTables[] = {
    R"(CREATE TABLE "SYS.USER$" ("USER#" INTEGER PRIMARY KEY, "NAME" VARCHAR2(128) NOT NULL UNIQUE,
       "PASSWORD" VARCHAR2(128), "DEFAULT_TABLESPACE" VARCHAR2(30), "TEMPORARY_TABLESPACE" VARCHAR2(30),
       "CTIME" DATE, "ACCOUNT_STATUS" VARCHAR2(32), "TYPE#" NUMBER))",
    R"(CREATE TABLE "SYS.OBJ$" ("OBJ#" INTEGER PRIMARY KEY, "OWNER#" NUMBER NOT NULL,
       "NAME" VARCHAR2(128) NOT NULL, "TYPE#" NUMBER NOT NULL, "CTIME" DATE, "MTIME" DATE,
       "STATUS" NUMBER, "TS_NAME" VARCHAR2(30), "NATIVE" NUMBER))",
    R"(CREATE UNIQUE INDEX "SYS.I_OBJ2" ON "SYS.OBJ$" ("OWNER#", "NAME", "TYPE#"))",
    R"(CREATE TABLE "SYS.COL$" ("OBJ#" NUMBER NOT NULL, "COL#" NUMBER NOT NULL, "NAME" VARCHAR2(128),
       "DATA_TYPE" VARCHAR2(30), "DATA_LENGTH" NUMBER, "DATA_PRECISION" NUMBER, "DATA_SCALE" NUMBER,
       "NULLABLE" VARCHAR2(1), "DATA_DEFAULT" LONG, PRIMARY KEY ("OBJ#", "COL#")))",
    R"(CREATE TABLE "SYS.CDEF$" ("CON#" INTEGER PRIMARY KEY, "OWNER#" NUMBER, "NAME" VARCHAR2(128),
       "OBJ#" NUMBER, "TYPE" VARCHAR2(1), "CONDITION" LONG, "R_CON#" NUMBER,
       "DELETE_RULE" VARCHAR2(9), "STATUS" VARCHAR2(8), "GENERATED" VARCHAR2(14),
       "DEFER" NUMBER DEFAULT 0))",
    R"(CREATE TABLE "SYS.CCOL$" ("CON#" NUMBER, "OBJ#" NUMBER, "NAME" VARCHAR2(128), "POS#" NUMBER))",
    R"(CREATE TABLE "SYS.IND$" ("OBJ#" NUMBER PRIMARY KEY, "BO#" NUMBER, "UNIQUENESS" VARCHAR2(9),
       "TABLESPACE" VARCHAR2(30)))",
    R"(CREATE TABLE "SYS.ICOL$" ("OBJ#" NUMBER, "NAME" VARCHAR2(4000), "POS#" NUMBER,
       "DESCEND" VARCHAR2(4)))",
    R"(CREATE TABLE "SYS.VIEW$" ("OBJ#" NUMBER PRIMARY KEY, "TEXT" LONG, "COLS" NUMBER))",
    R"(CREATE TABLE "SYS.SEQ$" ("OBJ#" NUMBER PRIMARY KEY, "INCREMENT$" NUMBER, "MINVALUE" NUMBER,
       "MAXVALUE" NUMBER, "CYCLE#" NUMBER, "ORDER$" NUMBER, "CACHE" NUMBER, "HIGHWATER" NUMBER))",
    R"(CREATE TABLE "SYS.SYN$" ("OBJ#" NUMBER PRIMARY KEY, "OWNER" VARCHAR2(128),
       "NAME" VARCHAR2(128), "NODE" VARCHAR2(128)))",
    R"(CREATE TABLE "SYS.LINK$" ("OWNER#" NUMBER, "NAME" VARCHAR2(128), "USERID" VARCHAR2(128),
       "PASSWORDX" VARCHAR2(256), "HOST" VARCHAR2(2000), "CTIME" DATE,
       PRIMARY KEY ("OWNER#", "NAME")))",
    R"(CREATE TABLE "SYS.TS$" ("TS#" INTEGER PRIMARY KEY, "NAME" VARCHAR2(30) UNIQUE,
       "CONTENTS" VARCHAR2(9), "STATUS" VARCHAR2(9), "FILE_NAME" VARCHAR2(513), "BYTES" NUMBER))",
    R"(CREATE TABLE "SYS.PROPS$" ("NAME" VARCHAR2(128) PRIMARY KEY, "VALUE$" VARCHAR2(4000),
       "COMMENT$" VARCHAR2(4000)))",
    R"(CREATE TABLE "SYS.PARAMETER$" ("NAME" VARCHAR2(80) PRIMARY KEY, "VALUE" VARCHAR2(512),
       "TYPE" NUMBER, "ISDEFAULT" VARCHAR2(9), "DESCRIPTION" VARCHAR2(255)))",
    R"(CREATE TABLE "SYS.GRANT$" ("GRANTEE" VARCHAR2(128), "PRIVILEGE" VARCHAR2(40),
       "OWNER" VARCHAR2(128), "TABLE_NAME" VARCHAR2(128), "GRANTOR" VARCHAR2(128),
       "GRANTABLE" VARCHAR2(3)))",
    R"(CREATE TABLE "SYS.SESSION$" ("SID" INTEGER PRIMARY KEY, "SERIAL#" NUMBER, "AUDSID" NUMBER,
       "USER#" NUMBER, "USERNAME" VARCHAR2(128), "SCHEMA#" NUMBER, "SCHEMANAME" VARCHAR2(128),
       "MACHINE" VARCHAR2(64), "PROGRAM" VARCHAR2(48), "PROCESS" VARCHAR2(24),
       "STATUS" VARCHAR2(8), "LOGON_TIME" DATE))",
    R"(CREATE TABLE "SYS.JOB$" ("JOB" NUMBER PRIMARY KEY, "LOWNER" VARCHAR2(30), "POWNER" VARCHAR2(30),
       "COWNER" VARCHAR2(30), "LAST_DATE" DATE, "THIS_DATE" DATE, "NEXT_DATE" DATE, "TOTAL" NUMBER,
       "INTERVAL#" VARCHAR2(200), "FAILURES" NUMBER, "FLAG" NUMBER, "WHAT" VARCHAR2(4000), "INSTANCE" NUMBER,
       "RUNNER_PID" NUMBER, "RUNNER_START" NUMBER))",
    R"(CREATE TABLE "SYS.SOURCE$" ("OBJ#" NUMBER NOT NULL, "LINE" NUMBER NOT NULL, "SOURCE" VARCHAR2(4000),
       PRIMARY KEY ("OBJ#", "LINE")))",
    R"(CREATE TABLE "SYS.ERROR$" ("OBJ#" NUMBER NOT NULL, "SEQUENCE#" NUMBER NOT NULL, "LINE" NUMBER,
       "POSITION#" NUMBER, "TEXT" VARCHAR2(4000)))",
    R"(CREATE TABLE "SYS.TRIGGER$" ("OBJ#" NUMBER PRIMARY KEY, "BASEOBJECT" NUMBER, "TIMING" VARCHAR2(6),
       "EVENTS" VARCHAR2(3), "UPDATE_COLUMNS" VARCHAR2(4000), "ROW_LEVEL" NUMBER, "ENABLED" NUMBER,
       "WHEN_CLAUSE" VARCHAR2(4000), "BASE_TYPE" VARCHAR2(8)))",
    R"(CREATE TABLE "SYS.COUNTER$" ("NAME" VARCHAR2(30) PRIMARY KEY, "VALUE" NUMBER))",
    kPendingTrans,
    kTranDone,
    R"(CREATE TABLE "SYS.DUAL" ("DUMMY" VARCHAR2(1)))",
    R"(INSERT INTO "SYS.DUAL" VALUES ('X'))",
};

// The dictionary views, in SQLite's SQL over the SYS tables.
struct ViewDef {
    // View name without the SYS. prefix: the SQLite view is created as "SYS.<name>", and
    // recreateView finds entries by this exact string.
    const char *name;
    // SELECT body that follows CREATE VIEW ... AS and is also stored verbatim in VIEW$.TEXT.
    const char *sql;
};

// Each entry becomes a SQLite view, an OBJ$/COL$/VIEW$ registration and a PUBLIC synonym in
// createDictionary. Upgrade steps rebuild single entries by name, so a changed query here reaches
// old databases only through a new upgrade step.
const ViewDef kViews[] = {
    {"DBA_USERS",
     R"(SELECT u."NAME" AS "USERNAME", u."USER#" AS "USER_ID", u."ACCOUNT_STATUS" AS "ACCOUNT_STATUS",
        u."DEFAULT_TABLESPACE" AS "DEFAULT_TABLESPACE", u."TEMPORARY_TABLESPACE" AS "TEMPORARY_TABLESPACE",
        u."CTIME" AS "CREATED" FROM "SYS.USER$" u WHERE u."TYPE#" = 1)"},
    {"ALL_USERS", R"(SELECT u."NAME" AS "USERNAME", u."USER#" AS "USER_ID", u."CTIME" AS "CREATED"
        FROM "SYS.USER$" u WHERE u."TYPE#" = 1)"},
    {"DBA_OBJECTS",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "OBJECT_NAME", o."OBJ#" AS "OBJECT_ID",
        ora_object_type(o."TYPE#") AS "OBJECT_TYPE", o."CTIME" AS "CREATED", o."MTIME" AS "LAST_DDL_TIME",
        CASE WHEN o."STATUS" = 1 THEN 'VALID' ELSE 'INVALID' END AS "STATUS"
        FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")"},
    {"DBA_TABLES",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "TABLE_NAME", o."TS_NAME" AS "TABLESPACE_NAME",
        'VALID' AS "STATUS", 'N' AS "TEMPORARY"
        FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE o."TYPE#" = 2)"},
    {"DBA_VIEWS",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "VIEW_NAME", length(v."TEXT") AS "TEXT_LENGTH", v."TEXT" AS "TEXT"
        FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.VIEW$" v ON v."OBJ#" = o."OBJ#")"},
    {"DBA_TAB_COLUMNS",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "TABLE_NAME", c."NAME" AS "COLUMN_NAME",
        CASE c."DATA_TYPE" WHEN 'TIMESTAMP' THEN 'TIMESTAMP(' || c."DATA_SCALE" || ')'
          WHEN 'INTERVAL DAY TO SECOND' THEN 'INTERVAL DAY(' || c."DATA_PRECISION" || ') TO SECOND(' || c."DATA_SCALE" || ')'
          WHEN 'INTERVAL YEAR TO MONTH' THEN 'INTERVAL YEAR(' || c."DATA_PRECISION" || ') TO MONTH'
          ELSE c."DATA_TYPE" END AS "DATA_TYPE", c."DATA_LENGTH" AS "DATA_LENGTH", c."DATA_PRECISION" AS "DATA_PRECISION",
        c."DATA_SCALE" AS "DATA_SCALE", c."NULLABLE" AS "NULLABLE", c."COL#" AS "COLUMN_ID", c."DATA_DEFAULT" AS "DATA_DEFAULT"
        FROM "SYS.COL$" c JOIN "SYS.OBJ$" o ON o."OBJ#" = c."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")"},
    {"DBA_CONSTRAINTS",
     R"(SELECT u."NAME" AS "OWNER", d."NAME" AS "CONSTRAINT_NAME", d."TYPE" AS "CONSTRAINT_TYPE",
        o."NAME" AS "TABLE_NAME", d."CONDITION" AS "SEARCH_CONDITION", ru."NAME" AS "R_OWNER", r."NAME" AS "R_CONSTRAINT_NAME",
        d."DELETE_RULE" AS "DELETE_RULE", d."STATUS" AS "STATUS",
        CASE WHEN coalesce(d."DEFER", 0) >= 1 THEN 'DEFERRABLE' ELSE 'NOT DEFERRABLE' END AS "DEFERRABLE",
        CASE WHEN coalesce(d."DEFER", 0) = 2 THEN 'DEFERRED' ELSE 'IMMEDIATE' END AS "DEFERRED",
        'VALIDATED' AS "VALIDATED", d."GENERATED" AS "GENERATED"
        FROM "SYS.CDEF$" d JOIN "SYS.OBJ$" o ON o."OBJ#" = d."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = d."OWNER#"
        LEFT JOIN "SYS.CDEF$" r ON r."CON#" = d."R_CON#" LEFT JOIN "SYS.USER$" ru ON ru."USER#" = r."OWNER#")"},
    {"DBA_CONS_COLUMNS",
     R"(SELECT u."NAME" AS "OWNER", d."NAME" AS "CONSTRAINT_NAME", o."NAME" AS "TABLE_NAME",
        cc."NAME" AS "COLUMN_NAME", cc."POS#" AS "POSITION"
        FROM "SYS.CCOL$" cc JOIN "SYS.CDEF$" d ON d."CON#" = cc."CON#" JOIN "SYS.OBJ$" o ON o."OBJ#" = d."OBJ#"
        JOIN "SYS.USER$" u ON u."USER#" = d."OWNER#")"},
    {"DBA_INDEXES",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "INDEX_NAME", tu."NAME" AS "TABLE_OWNER", t."NAME" AS "TABLE_NAME",
        i."UNIQUENESS" AS "UNIQUENESS", i."TABLESPACE" AS "TABLESPACE_NAME", 'VALID' AS "STATUS"
        FROM "SYS.IND$" i JOIN "SYS.OBJ$" o ON o."OBJ#" = i."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
        JOIN "SYS.OBJ$" t ON t."OBJ#" = i."BO#" JOIN "SYS.USER$" tu ON tu."USER#" = t."OWNER#")"},
    {"DBA_IND_COLUMNS",
     R"(SELECT u."NAME" AS "INDEX_OWNER", o."NAME" AS "INDEX_NAME", tu."NAME" AS "TABLE_OWNER",
        t."NAME" AS "TABLE_NAME", ic."NAME" AS "COLUMN_NAME", ic."POS#" AS "COLUMN_POSITION", ic."DESCEND" AS "DESCEND"
        FROM "SYS.ICOL$" ic JOIN "SYS.IND$" i ON i."OBJ#" = ic."OBJ#" JOIN "SYS.OBJ$" o ON o."OBJ#" = i."OBJ#"
        JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" JOIN "SYS.OBJ$" t ON t."OBJ#" = i."BO#"
        JOIN "SYS.USER$" tu ON tu."USER#" = t."OWNER#")"},
    {"DBA_SEQUENCES",
     R"(SELECT u."NAME" AS "SEQUENCE_OWNER", o."NAME" AS "SEQUENCE_NAME", s."MINVALUE" AS "MIN_VALUE",
        s."MAXVALUE" AS "MAX_VALUE", s."INCREMENT$" AS "INCREMENT_BY", CASE WHEN s."CYCLE#" = 1 THEN 'Y' ELSE 'N' END AS "CYCLE_FLAG",
        CASE WHEN s."ORDER$" = 1 THEN 'Y' ELSE 'N' END AS "ORDER_FLAG", s."CACHE" AS "CACHE_SIZE", s."HIGHWATER" AS "LAST_NUMBER"
        FROM "SYS.SEQ$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")"},
    {"DBA_SYNONYMS",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "SYNONYM_NAME", s."OWNER" AS "TABLE_OWNER",
        s."NAME" AS "TABLE_NAME", s."NODE" AS "DB_LINK"
        FROM "SYS.SYN$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")"},
    {"DBA_DB_LINKS",
     R"(SELECT u."NAME" AS "OWNER", l."NAME" AS "DB_LINK", l."USERID" AS "USERNAME", l."HOST" AS "HOST",
        l."CTIME" AS "CREATED" FROM "SYS.LINK$" l JOIN "SYS.USER$" u ON u."USER#" = l."OWNER#")"},
    {"DBA_TABLESPACES",
     R"(SELECT t."NAME" AS "TABLESPACE_NAME", t."CONTENTS" AS "CONTENTS", t."STATUS" AS "STATUS",
        8192 AS "BLOCK_SIZE", 'LOGGING' AS "LOGGING", 'LOCAL' AS "EXTENT_MANAGEMENT" FROM "SYS.TS$" t)"},
    {"DBA_DATA_FILES",
     R"(SELECT t."FILE_NAME" AS "FILE_NAME", t."TS#" AS "FILE_ID", t."NAME" AS "TABLESPACE_NAME",
        t."BYTES" AS "BYTES", 'AVAILABLE' AS "STATUS" FROM "SYS.TS$" t WHERE t."CONTENTS" <> 'TEMPORARY')"},
    {"DBA_ROLE_PRIVS",
     R"(SELECT g."GRANTEE" AS "GRANTEE", g."PRIVILEGE" AS "GRANTED_ROLE", g."GRANTABLE" AS "ADMIN_OPTION"
        FROM "SYS.GRANT$" g WHERE g."TABLE_NAME" IS NULL AND (g."PRIVILEGE" IN ('DBA', 'CONNECT', 'RESOURCE')
          OR g."PRIVILEGE" IN (SELECT r."NAME" FROM "SYS.USER$" r WHERE r."TYPE#" = 0)))"},
    {"DBA_SYS_PRIVS",
     R"(SELECT g."GRANTEE" AS "GRANTEE", g."PRIVILEGE" AS "PRIVILEGE", g."GRANTABLE" AS "ADMIN_OPTION"
        FROM "SYS.GRANT$" g WHERE g."TABLE_NAME" IS NULL AND g."PRIVILEGE" NOT IN ('DBA', 'CONNECT', 'RESOURCE')
          AND g."PRIVILEGE" NOT IN (SELECT r."NAME" FROM "SYS.USER$" r WHERE r."TYPE#" = 0))"},
    {"DBA_TAB_PRIVS",
     R"(SELECT g."GRANTEE" AS "GRANTEE", g."OWNER" AS "OWNER", g."TABLE_NAME" AS "TABLE_NAME",
        g."GRANTOR" AS "GRANTOR", g."PRIVILEGE" AS "PRIVILEGE", g."GRANTABLE" AS "GRANTABLE"
        FROM "SYS.GRANT$" g WHERE g."TABLE_NAME" IS NOT NULL)"},
    {"DBA_JOBS",
     R"(SELECT j."JOB" AS "JOB", j."LOWNER" AS "LOG_USER", j."POWNER" AS "PRIV_USER", j."COWNER" AS "SCHEMA_USER",
        j."LAST_DATE" AS "LAST_DATE", j."THIS_DATE" AS "THIS_DATE", j."NEXT_DATE" AS "NEXT_DATE", j."TOTAL" AS "TOTAL_TIME",
        CASE WHEN j."FLAG" & 1 = 1 THEN 'Y' ELSE 'N' END AS "BROKEN", j."INTERVAL#" AS "INTERVAL", j."FAILURES" AS "FAILURES",
        j."WHAT" AS "WHAT", j."INSTANCE" AS "INSTANCE" FROM "SYS.JOB$" j)"},
    {"DBA_SOURCE",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "NAME", ora_object_type(o."TYPE#") AS "TYPE", s."LINE" AS "LINE",
        s."SOURCE" AS "TEXT" FROM "SYS.SOURCE$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")"},
    {"DBA_ERRORS",
     R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "NAME", ora_object_type(o."TYPE#") AS "TYPE", e."SEQUENCE#" AS "SEQUENCE",
        e."LINE" AS "LINE", e."POSITION#" AS "POSITION", e."TEXT" AS "TEXT", 'ERROR' AS "ATTRIBUTE", 0 AS "MESSAGE_NUMBER"
        FROM "SYS.ERROR$" e JOIN "SYS.OBJ$" o ON o."OBJ#" = e."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#")"},
    {"DBA_TRIGGERS", R"(SELECT u."NAME" AS "OWNER", o."NAME" AS "TRIGGER_NAME",
        t."TIMING" || CASE WHEN t."BASE_TYPE" <> 'TABLE' THEN ' EVENT' WHEN t."ROW_LEVEL" = 1 THEN ' EACH ROW' ELSE ' STATEMENT' END AS "TRIGGER_TYPE",
        CASE WHEN t."BASE_TYPE" <> 'TABLE' THEN t."EVENTS" ELSE
        rtrim(CASE WHEN instr(t."EVENTS", 'I') > 0 THEN 'INSERT OR ' ELSE '' END ||
              CASE WHEN instr(t."EVENTS", 'U') > 0 THEN 'UPDATE OR ' ELSE '' END ||
              CASE WHEN instr(t."EVENTS", 'D') > 0 THEN 'DELETE OR ' ELSE '' END, ' OR') END AS "TRIGGERING_EVENT",
        CASE t."BASE_TYPE" WHEN 'TABLE' THEN bu."NAME" WHEN 'SCHEMA' THEN su."NAME" ELSE 'SYS' END AS "TABLE_OWNER",
        t."BASE_TYPE" AS "BASE_OBJECT_TYPE", b."NAME" AS "TABLE_NAME", t."WHEN_CLAUSE" AS "WHEN_CLAUSE",
        CASE WHEN t."ENABLED" = 1 THEN 'ENABLED' ELSE 'DISABLED' END AS "STATUS"
        FROM "SYS.TRIGGER$" t JOIN "SYS.OBJ$" o ON o."OBJ#" = t."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
        LEFT JOIN "SYS.OBJ$" b ON b."OBJ#" = t."BASEOBJECT" AND t."BASE_TYPE" = 'TABLE'
        LEFT JOIN "SYS.USER$" bu ON bu."USER#" = b."OWNER#"
        LEFT JOIN "SYS.USER$" su ON su."USER#" = t."BASEOBJECT" AND t."BASE_TYPE" = 'SCHEMA')"},
    {"V$PARAMETER",
     R"(SELECT p."NAME" AS "NAME", p."TYPE" AS "TYPE", p."VALUE" AS "VALUE", p."ISDEFAULT" AS "ISDEFAULT",
        p."DESCRIPTION" AS "DESCRIPTION" FROM "SYS.PARAMETER$" p)"},
    {"V$SESSION",
     R"(SELECT s."SID" AS "SID", s."SERIAL#" AS "SERIAL#", s."AUDSID" AS "AUDSID", s."USER#" AS "USER#",
        s."USERNAME" AS "USERNAME", s."SCHEMA#" AS "SCHEMA#", s."SCHEMANAME" AS "SCHEMANAME", s."MACHINE" AS "MACHINE",
        s."PROGRAM" AS "PROGRAM", s."PROCESS" AS "PROCESS", s."STATUS" AS "STATUS", s."LOGON_TIME" AS "LOGON_TIME",
        'USER' AS "TYPE" FROM "SYS.SESSION$" s)"},
    {"V$DATABASE",
     R"(SELECT 1 AS "DBID", (SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'DB_NAME') AS "NAME",
        (SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'DB_CREATED') AS "CREATED", 'NOARCHIVELOG' AS "LOG_MODE",
        'READ WRITE' AS "OPEN_MODE")"},
    {"V$INSTANCE",
     R"(SELECT (SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'DB_NAME') AS "INSTANCE_NAME",
        (SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'HOST_NAME') AS "HOST_NAME",
        (SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'NLS_RDBMS_VERSION') AS "VERSION", 'OPEN' AS "STATUS")"},
    {"V$VERSION",
     R"(SELECT 'Oracle Database ' || (SELECT "VALUE$" FROM "SYS.PROPS$" WHERE "NAME" = 'NLS_RDBMS_VERSION')
        || ' (NEVRAL embedded)' AS "BANNER")"},
    {"V$SGASTAT", R"(SELECT 'java pool' AS "POOL", 'free memory' AS "NAME", 33554432 AS "BYTES"
        UNION ALL SELECT 'shared pool', 'free memory', 67108864 UNION ALL SELECT NULL, 'buffer_cache', 134217728)"},
    {"GLOBAL_NAME",
     R"(SELECT "VALUE$" AS "GLOBAL_NAME" FROM "SYS.PROPS$" WHERE "NAME" = 'GLOBAL_DB_NAME')"},
};

// Every ALL_ and USER_ view is its DBA_ view restricted to what the session sees.
struct ScopedView {
    // The DBA_ view both scoped views select from; its name after the four characters "DBA_" gives
    // the ALL_ and USER_ names.
    const char *dbaView;
    // Column compared with ora_user() in the USER_ view's WHERE clause.
    const char *ownerColumn;
    const char *userColumns; // columns of the USER_ view (the DBA_ ones without the owner)
};

// Each entry yields ALL_<base> as SELECT * from the DBA_ view and USER_<base> listing userColumns,
// filtered on ownerColumn. For example, DBA_SEQUENCES gives ALL_SEQUENCES and USER_SEQUENCES, the
// latter filtered by "SEQUENCE_OWNER" = ora_user(). The DBA_ view must exist before these are
// created.
const ScopedView kScopedViews[] = {
    {"DBA_OBJECTS", "OWNER",
     R"("OBJECT_NAME", "OBJECT_ID", "OBJECT_TYPE", "CREATED", "LAST_DDL_TIME", "STATUS")"},
    {"DBA_TABLES", "OWNER", R"("TABLE_NAME", "TABLESPACE_NAME", "STATUS", "TEMPORARY")"},
    {"DBA_VIEWS", "OWNER", R"("VIEW_NAME", "TEXT_LENGTH", "TEXT")"},
    {"DBA_TAB_COLUMNS", "OWNER",
     R"("TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "COLUMN_ID", "DATA_DEFAULT")"},
    {"DBA_CONSTRAINTS", "OWNER",
     R"("OWNER", "CONSTRAINT_NAME", "CONSTRAINT_TYPE", "TABLE_NAME", "SEARCH_CONDITION", "R_OWNER", "R_CONSTRAINT_NAME", "DELETE_RULE", "STATUS", "DEFERRABLE", "DEFERRED", "VALIDATED", "GENERATED")"},
    {"DBA_CONS_COLUMNS", "OWNER",
     R"("OWNER", "CONSTRAINT_NAME", "TABLE_NAME", "COLUMN_NAME", "POSITION")"},
    {"DBA_INDEXES", "OWNER",
     R"("INDEX_NAME", "TABLE_OWNER", "TABLE_NAME", "UNIQUENESS", "TABLESPACE_NAME", "STATUS")"},
    {"DBA_IND_COLUMNS", "INDEX_OWNER",
     R"("INDEX_NAME", "TABLE_NAME", "COLUMN_NAME", "COLUMN_POSITION", "DESCEND")"},
    {"DBA_SEQUENCES", "SEQUENCE_OWNER",
     R"("SEQUENCE_NAME", "MIN_VALUE", "MAX_VALUE", "INCREMENT_BY", "CYCLE_FLAG", "ORDER_FLAG", "CACHE_SIZE", "LAST_NUMBER")"},
    {"DBA_SYNONYMS", "OWNER", R"("SYNONYM_NAME", "TABLE_OWNER", "TABLE_NAME", "DB_LINK")"},
    {"DBA_DB_LINKS", "OWNER", R"("DB_LINK", "USERNAME", "HOST", "CREATED")"},
    {"DBA_SOURCE", "OWNER", R"("NAME", "TYPE", "LINE", "TEXT")"},
    {"DBA_ERRORS", "OWNER",
     R"("NAME", "TYPE", "SEQUENCE", "LINE", "POSITION", "TEXT", "ATTRIBUTE", "MESSAGE_NUMBER")"},
    {"DBA_TRIGGERS", "OWNER",
     R"("TRIGGER_NAME", "TRIGGER_TYPE", "TRIGGERING_EVENT", "TABLE_OWNER", "BASE_OBJECT_TYPE", "TABLE_NAME", "WHEN_CLAUSE", "STATUS")"},
    {"DBA_JOBS", "LOG_USER",
     R"("JOB", "LOG_USER", "PRIV_USER", "SCHEMA_USER", "LAST_DATE", "THIS_DATE", "NEXT_DATE", "TOTAL_TIME", "BROKEN", "INTERVAL", "FAILURES", "WHAT", "INSTANCE")"},
};

// The types Oracle gives the dictionary views' computed columns (SQLite has none for an
// expression), by the view's name without DBA_, ALL_ or USER_: what DESCRIBE shows and how
// wide SQL*Plus prints them.
struct ComputedColumn {
    // view is the base name with no DBA_, ALL_ or USER_ prefix; type is a declared type string
    // that columnFromDeclaredType parses.
    const char *view, *column, *type;
};
// Consulted only for view columns whose SQLite declared type is empty, which is the case for
// expression columns. The search is linear, and the first matching (view, column) pair wins.
const ComputedColumn kComputedColumns[] = {
    {"DATA_FILES", "STATUS", "VARCHAR2(9)"},
    {"ERRORS", "TYPE", "VARCHAR2(12)"},
    {"ERRORS", "ATTRIBUTE", "VARCHAR2(9)"},
    {"ERRORS", "MESSAGE_NUMBER", "NUMBER"},
    {"INDEXES", "STATUS", "VARCHAR2(8)"},
    {"JOBS", "BROKEN", "VARCHAR2(1)"},
    {"OBJECTS", "OBJECT_TYPE", "VARCHAR2(23)"},
    {"OBJECTS", "STATUS", "VARCHAR2(7)"},
    {"SEQUENCES", "CYCLE_FLAG", "VARCHAR2(1)"},
    {"SEQUENCES", "ORDER_FLAG", "VARCHAR2(1)"},
    {"SOURCE", "TYPE", "VARCHAR2(12)"},
    {"TABLES", "STATUS", "VARCHAR2(8)"},
    {"TABLES", "TEMPORARY", "VARCHAR2(1)"},
    {"TABLESPACES", "BLOCK_SIZE", "NUMBER"},
    {"TABLESPACES", "EXTENT_MANAGEMENT", "VARCHAR2(10)"},
    {"TABLESPACES", "LOGGING", "VARCHAR2(9)"},
    {"TRIGGERS", "STATUS", "VARCHAR2(8)"},
    {"TRIGGERS", "TABLE_OWNER", "VARCHAR2(128)"},
    {"TRIGGERS", "TRIGGER_TYPE", "VARCHAR2(16)"},
    {"TRIGGERS", "TRIGGERING_EVENT", "VARCHAR2(227)"},
    {"VIEWS", "TEXT_LENGTH", "NUMBER"},
    {"CONSTRAINTS", "DEFERRABLE", "VARCHAR2(14)"},
    {"CONSTRAINTS", "DEFERRED", "VARCHAR2(9)"},
    {"CONSTRAINTS", "VALIDATED", "VARCHAR2(13)"},
};

// Takes view by value because it strips the prefix in place. For example, ("USER_TRIGGERS",
// "TRIGGER_TYPE") becomes ("TRIGGERS", "TRIGGER_TYPE") and returns "VARCHAR2(16)". V$ views keep
// their names and match no entry. A null result makes columnFromDeclaredType fall back to
// VARCHAR2(4000).
QString computedColumnType(QString view, const QString &column) {
    for (const char *prefix : {"DBA_", "ALL_", "USER_"})
        if (view.startsWith(QLatin1String(prefix)))
            view = view.mid(int(qstrlen(prefix)));
    for (const ComputedColumn &c : kComputedColumns)
        if (view == QLatin1String(c.view) && column == QLatin1String(c.column))
            return QString::fromLatin1(c.type);
    return QString();
}

// Local time as text, for example "2000-01-31 13:05:00"; SQLite keeps DATE columns as this text,
// so CTIME, MTIME and DB_CREATED sort and compare as strings.
QString now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Maps a TYPE# code to the Oracle type name, and any code not listed to "UNDEFINED". SQL in this
// file also filters OBJ$ on literal TYPE# values, so renumbering these constants also means
// changing that SQL.
QString objectTypeName(int type) {
    switch (type) {
    case IndexObject:
        return QStringLiteral("INDEX");
    case TableObject:
        return QStringLiteral("TABLE");
    case ViewObject:
        return QStringLiteral("VIEW");
    case SynonymObject:
        return QStringLiteral("SYNONYM");
    case SequenceObject:
        return QStringLiteral("SEQUENCE");
    case ProcedureObject:
        return QStringLiteral("PROCEDURE");
    case FunctionObject:
        return QStringLiteral("FUNCTION");
    case PackageObject:
        return QStringLiteral("PACKAGE");
    case PackageBodyObject:
        return QStringLiteral("PACKAGE BODY");
    case TriggerObject:
        return QStringLiteral("TRIGGER");
    default:
        return QStringLiteral("UNDEFINED");
    }
}

// The dot sits inside the quotes, so owner and name form one SQLite identifier. Owner SCOTT and
// name EMP give "SCOTT.EMP"; with schema aux, the result is "aux"."SCOTT.EMP".
QString ObjectInfo::sqlName() const {
    const QString table = QLatin1Char('"') + owner + QLatin1Char('.') + name + QLatin1Char('"');
    return schema.isEmpty() ? table : QLatin1Char('"') + schema + QStringLiteral("\".") + table;
}

// Rewrites every occurrence of "SYS. to "<schema>"."SYS., so dictionary statements run against the
// attached database. With schema_ remote, "SYS.OBJ$" becomes "remote"."SYS.OBJ$". Only quoted
// names that begin with SYS. are affected. The text is taken by value because QString::replace
// modifies it.
QString Dictionary::sql(QString text) const {
    if (schema_.isEmpty())
        return text;
    return text.replace(QLatin1String("\"SYS."),
                        QLatin1Char('"') + schema_ + QStringLiteral("\".\"SYS."));
}

// Exact, case-sensitive match on the name. The returned pointer points into columns and is valid
// only while this ObjectInfo and its vector stay unchanged.
const ColumnInfo *ObjectInfo::column(const QString &columnName) const {
    for (const ColumnInfo &c : columns)
        if (c.name == columnName)
            return &c;
    return nullptr;
}

// Turns a declared SQL type into ColumnInfo fields. "NUMBER(10,2)" gives NUMBER with length 22,
// precision 10 and scale 2; "VARCHAR2(30)" gives length 30. An empty declaration, or one the
// pattern rejects, becomes VARCHAR2(4000). "TIMESTAMP(6) WITH TIME ZONE" is rejected because text
// follows the parentheses. Types not handled below keep the length ColumnInfo starts with.
ColumnInfo columnFromDeclaredType(const QString &name, const QString &declared) {
    ColumnInfo c;
    c.name = name;
    // Compiled once on first use; function-local static initialisation is thread-safe in C++11.
    // Group 1 lazily takes letters, digits and spaces, so multi-word names like "INTERVAL DAY TO
    // SECOND" fit.
    static const QRegularExpression shape(
        QStringLiteral(R"(^\s*([A-Z0-9 ]+?)\s*(?:\((\d+)(?:\s*,\s*(-?\d+))?\))?\s*$)"));
    const QRegularExpressionMatch m = shape.match(declared.toUpper());
    const QString type = m.hasMatch() ? m.captured(1) : QString();
    if (type.isEmpty()) {
        c.dataType = QStringLiteral("VARCHAR2");
        c.length = 4000;
        return c;
    }
    // SYS tables declare their INTEGER PRIMARY KEY columns as INTEGER, and those columns are
    // reported as NUMBER.
    c.dataType = type == QLatin1String("INTEGER") ? QStringLiteral("NUMBER") : type;
    if (c.dataType == QLatin1String("VARCHAR2") || c.dataType == QLatin1String("CHAR"))
        c.length = m.captured(2).isEmpty() ? 4000 : m.captured(2).toInt();
    else if (c.dataType == QLatin1String("NUMBER")) {
        // Every NUMBER gets length 22, whatever its precision.
        c.length = 22;
        if (!m.captured(2).isEmpty()) {
            c.precision = m.captured(2).toInt();
            // A missing scale means 0, so NUMBER(5) gives precision 5 and scale 0.
            c.scale = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
        } else if (type == QLatin1String("INTEGER")) {
            // INTEGER gets scale 0 and no precision; a bare NUMBER gets neither, keeping
            // ColumnInfo's defaults.
            c.scale = 0;
        }
    } else if (c.dataType == QLatin1String("DATE"))
        c.length = 7;
    else if (c.dataType == QLatin1String("LONG") || c.dataType == QLatin1String("CLOB"))
        c.length = c.dataType == QLatin1String("CLOB") ? 4000 : 0;
    return c;
}

namespace {
// What a database made by an earlier build lacks: a probe that finds nothing until the step
// was done, and the step.
struct UpgradeStep {
    const char *probe;
    // Runs inside the BEGIN IMMEDIATE transaction that upgradeDictionary opened, and only when the
    // probe still finds nothing.
    std::function<void(SqliteConnection &)> work;
};

// Replaces the SQLite view with the current kViews text and updates VIEW$.TEXT for SYS's view of
// that name. OBJ#, COL$, the synonym and the grants are left untouched. DROP VIEW has no IF
// EXISTS, so the view is expected to exist. A name missing from kViews does nothing.
void recreateView(SqliteConnection &db, const char *name) {
    for (const ViewDef &v : kViews) {
        if (qstrcmp(v.name, name) != 0)
            continue;
        db.exec(QStringLiteral(R"(DROP VIEW "SYS.%1")").arg(QLatin1String(name)));
        db.exec(QStringLiteral(R"(CREATE VIEW "SYS.%1" AS )").arg(QLatin1String(name)) +
                QString::fromUtf8(v.sql));
        // scalar runs the UPDATE; its result is ignored. The subquery picks SYS's object of type
        // ViewObject, so a same-named object of another owner is not affected.
        db.scalar(
            QStringLiteral(
                R"(UPDATE "SYS.VIEW$" SET "TEXT" = ? WHERE "OBJ#" = (SELECT o."OBJ#" FROM "SYS.OBJ$" o
               JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE u."NAME" = 'SYS' AND o."NAME" = ? AND o."TYPE#" = ?))"),
            {QString::fromUtf8(v.sql), QLatin1String(name), ViewObject});
    }
}

// The ALL_ and USER_ views of a DBA_ view, made again from it (their names and grants stay).
QString scopedViewSql(const ScopedView &v, bool user) {
    // For example, DBA_SYNONYMS with user true gives SELECT "SYNONYM_NAME", "TABLE_OWNER",
    // "TABLE_NAME", "DB_LINK" FROM "SYS.DBA_SYNONYMS" WHERE "OWNER" = ora_user(). ora_user must be
    // registered as an SQLite function on any connection that reads the USER_ views.
    return user ? QStringLiteral("SELECT %1 FROM \"SYS.%2\" WHERE \"%3\" = ora_user()")
                      .arg(QString::fromUtf8(v.userColumns), QString::fromLatin1(v.dbaView),
                           QString::fromLatin1(v.ownerColumn))
                : QStringLiteral("SELECT * FROM \"SYS.%1\"").arg(QString::fromLatin1(v.dbaView));
}

// Only the SQLite views are dropped and created again; OBJ$, VIEW$, COL$, SYN$ and GRANT$ rows
// keep their contents.
void recreateScopedViews(SqliteConnection &db, const char *dbaView) {
    for (const ScopedView &v : kScopedViews) {
        if (qstrcmp(v.dbaView, dbaView) != 0)
            continue;
        // mid(4) removes "DBA_", so "DBA_CONSTRAINTS" gives base "CONSTRAINTS".
        const QString base = QString::fromLatin1(v.dbaView).mid(4);
        for (const bool user : {false, true}) {
            const QString name = (user ? QStringLiteral("USER_") : QStringLiteral("ALL_")) + base;
            db.exec(QStringLiteral(R"(DROP VIEW "SYS.%1")").arg(name));
            db.exec(QStringLiteral(R"(CREATE VIEW "SYS.%1" AS )").arg(name) +
                    scopedViewSql(v, user));
        }
    }
}

// What every user may read of the dictionary, as grants to PUBLIC that DBA_TAB_PRIVS shows
// and REVOKE can take back: DUAL, GLOBAL_NAME, V$VERSION and the ALL_ and USER_ views. The
// DBA_ and other V$ views need SELECT ANY DICTIONARY (the DBA role).
void grantDictionaryToPublic(SqliteConnection &db) {
    // Inserts one PUBLIC SELECT grant per qualifying SYS object. NOT EXISTS skips names already
    // granted, so running it twice adds nothing. ESCAPE '\' makes the underscore literal;
    // otherwise 'ALL_%' would also match any name starting with ALL plus any character. Grants are
    // taken from OBJ$ rows, so an object must be registered before this runs.
    db.scalar(QStringLiteral(
        R"(INSERT INTO "SYS.GRANT$" SELECT 'PUBLIC', 'SELECT', 'SYS', o."NAME", 'SYS', 'NO'
           FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#" WHERE u."NAME" = 'SYS'
           AND (o."NAME" IN ('DUAL', 'GLOBAL_NAME', 'V$VERSION') OR o."NAME" LIKE 'ALL\_%' ESCAPE '\'
                OR o."NAME" LIKE 'USER\_%' ESCAPE '\')
           AND o."TYPE#" IN (2, 4) AND NOT EXISTS (SELECT 1 FROM "SYS.GRANT$" g
               WHERE g."GRANTEE" = 'PUBLIC' AND g."OWNER" = 'SYS' AND g."TABLE_NAME" = o."NAME"))"));
}

// Built once on first call. Order matters: the DBA_CONSTRAINTS rebuild reads CDEF$."DEFER", which
// an earlier step adds. New steps belong at the end, each with a probe that finds a row only after
// its work is done.
const std::vector<UpgradeStep> &upgradeSteps() {
    static const std::vector<UpgradeStep> steps = {
        {R"(SELECT 1 FROM pragma_table_info('SYS.TRIGGER$') WHERE name = 'BASE_TYPE')",
         [](SqliteConnection &db) {
             // DEFAULT 'TABLE' makes existing trigger rows read as table triggers in the rebuilt
             // DBA_TRIGGERS, whose SQL refers to BASE_TYPE.
             db.exec(QStringLiteral(
                 R"(ALTER TABLE "SYS.TRIGGER$" ADD COLUMN "BASE_TYPE" VARCHAR2(8) DEFAULT 'TABLE')"));
             recreateView(db, "DBA_TRIGGERS");
         }},
        {R"(SELECT 1 FROM pragma_table_info('SYS.CDEF$') WHERE name = 'DEFER')",
         [](SqliteConnection &db) {
             // Default 0 makes existing constraints show as NOT DEFERRABLE and IMMEDIATE in
             // DBA_CONSTRAINTS.
             db.exec(
                 QStringLiteral(R"(ALTER TABLE "SYS.CDEF$" ADD COLUMN "DEFER" NUMBER DEFAULT 0)"));
         }},
        {R"(SELECT 1 FROM pragma_table_info('SYS.JOB$') WHERE name = 'RUNNER_PID')",
         [](SqliteConnection &db) {
             // Existing job rows get NULL in both new columns.
             db.exec(QStringLiteral(R"(ALTER TABLE "SYS.JOB$" ADD COLUMN "RUNNER_PID" NUMBER)"));
             db.exec(QStringLiteral(R"(ALTER TABLE "SYS.JOB$" ADD COLUMN "RUNNER_START" NUMBER)"));
         }},
        {R"(SELECT 1 FROM sqlite_master WHERE name = 'SYS.TRAN_DONE$')",
         [](SqliteConnection &db) {
             // The probe checks only TRAN_DONE$. Both tables are created in the same transaction,
             // so either both exist or neither does.
             db.exec(QString::fromUtf8(kPendingTrans));
             db.exec(QString::fromUtf8(kTranDone));
             Dictionary dict(db);
             // Registers them as native SYS tables, the way createDictionary registers its tables,
             // so OBJ$ and COL$ describe them.
             dict.registerSqliteObject(QStringLiteral("SYS"), QStringLiteral("PENDING_TRANS$"),
                                       TableObject, true);
             dict.registerSqliteObject(QStringLiteral("SYS"), QStringLiteral("TRAN_DONE$"),
                                       TableObject, true);
         }},
        {R"(SELECT 1 FROM "SYS.COL$" c JOIN "SYS.OBJ$" o ON o."OBJ#" = c."OBJ#" WHERE o."NAME" = 'USER_CONSTRAINTS' AND c."NAME" = 'DEFERRABLE')",
         [](SqliteConnection &db) {
             // The probe looks for DEFERRABLE among USER_CONSTRAINTS' COL$ rows, which appear only
             // after this step re-reads the view columns below.
             recreateView(db, "DBA_CONSTRAINTS");
             recreateScopedViews(db, "DBA_CONSTRAINTS");
             // Every dictionary view's columns again, with the types of the computed ones.
             Dictionary dict(db);
             // Every native SYS view gets its COL$ rows rebuilt from what SQLite now reports, with
             // computed column types from kComputedColumns.
             SqliteStatement views(
                 db,
                 QStringLiteral(
                     R"(SELECT o."OBJ#", o."NAME" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                              WHERE u."NAME" = 'SYS' AND o."TYPE#" = 4 AND o."NATIVE" = 1)"));
             while (views.step()) {
                 const qint64 id = views.value(0).toLongLong();
                 // The old rows must go first, because COL$'s primary key (OBJ#, COL#) would
                 // reject the renumbered columns.
                 db.scalar(QStringLiteral(R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ?)"), {id});
                 dict.addColumns(id, dict.sqliteColumns(QStringLiteral("SYS"),
                                                        views.value(1).toString(), ViewObject));
             }
         }},
        {R"(SELECT 1 FROM sqlite_master WHERE name = 'SYS.DBA_TAB_COLUMNS' AND sql LIKE '%TIMESTAMP(%')",
         [](SqliteConnection &db) { recreateView(db, "DBA_TAB_COLUMNS"); }},
        {R"(SELECT 1 FROM "SYS.GRANT$" WHERE "GRANTEE" = 'PUBLIC' AND "OWNER" = 'SYS' AND "TABLE_NAME" = 'DUAL')",
         [](SqliteConnection &db) {
             // Adds the PUBLIC table grants, then rebuilds the two privilege views. Their
             // TABLE_NAME IS NULL filter keeps these grants out of them, so the grants show only
             // in DBA_TAB_PRIVS.
             grantDictionaryToPublic(db);
             recreateView(db, "DBA_ROLE_PRIVS");
             recreateView(db, "DBA_SYS_PRIVS");
         }},
    };
    return steps;
}
} // namespace

// Each step gets its own transaction. The cheap probe outside the transaction skips finished
// steps. The repeat under BEGIN IMMEDIATE, which holds SQLite's write lock, lets two processes
// opening the same file apply a step only once. When a step fails, it is rolled back and the
// exception propagates, while the steps committed before it stay.
void upgradeDictionary(SqliteConnection &db) {
    for (const UpgradeStep &step : upgradeSteps()) {
        const QString probe = QString::fromUtf8(step.probe);
        // A non-null scalar means the probe returned a row, so this step is already applied.
        if (!db.scalar(probe).isNull())
            continue;
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if (db.scalar(probe).isNull()) { // another session may have done it meanwhile
                step.work(db);
                // Sessions already open read the dictionary again.
                const qint64 version =
                    db.scalar(QStringLiteral("PRAGMA user_version")).toLongLong();
                // Each applied step raises user_version by one: from 3, two applied steps leave it
                // at 5.
                db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1));
            }
            // Commits even when another session already did the work, which ends the transaction
            // and releases the write lock.
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            // ROLLBACK undoes this step's partial DDL and row changes before the exception is
            // rethrown.
            db.exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    }
}

// What a new database holds, group after group of rows: long because it is that list.
void createDictionary(SqliteConnection &db, const QString &sid, const DatabaseOptions &o) {
    // WAL mode is set before BEGIN because SQLite cannot change the journal mode inside a
    // transaction. Everything after BEGIN is committed together at the end.
    registerFunctions(db, nullptr);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    db.exec(QStringLiteral("BEGIN"));
    // Order matters within kTables: OBJ$ comes before its unique index, and the DUAL table before
    // the row inserted into it.
    for (const char *sql : kTables)
        db.exec(QString::fromUtf8(sql));
    const QString created = now();
    // A null password stores NULL instead of a hash; PUBLIC uses this. Every user gets SYSTEM and
    // TEMP tablespaces, status OPEN and the same creation time.
    auto addUser = [&](qint64 id, const QString &name, const QString &password, int type) {
        SqliteStatement s(
            db, QStringLiteral(
                    R"(INSERT INTO "SYS.USER$" VALUES (?, ?, ?, 'SYSTEM', 'TEMP', ?, 'OPEN', ?))"));
        s.bindAll({id, name,
                   password.isNull() ? QVariant() : QVariant(passwordHash(name, password)), created,
                   type});
        s.step();
    };
    // USER# values are given explicitly. TYPE# 1 marks users, as DBA_USERS filters on it. PUBLIC
    // gets 0, the TYPE# that DBA_ROLE_PRIVS treats as a role name. SYS and PUBLIC must exist
    // before anything is registered, because addObject raises for an unknown owner.
    addUser(0, QStringLiteral("SYS"), o.sysPassword, 1);
    addUser(1, QStringLiteral("PUBLIC"), QString(), 0);
    addUser(5, QStringLiteral("SYSTEM"), o.systemPassword, 1);
    const char *const tablespaces[][2] = {{"SYSTEM", "PERMANENT"},
                                          {"SYSAUX", "PERMANENT"},
                                          {"USERS", "PERMANENT"},
                                          {"TEMP", "TEMPORARY"}};
    // TS# is left out, so SQLite numbers the tablespaces 1 to 4 in this order. With SID ORCL, the
    // USERS file name is "orcl/users.dbf". Every tablespace records 104857600 bytes.
    for (const auto &ts : tablespaces) {
        SqliteStatement s(
            db,
            QStringLiteral(
                R"(INSERT INTO "SYS.TS$" ("NAME", "CONTENTS", "STATUS", "FILE_NAME", "BYTES") VALUES (?, ?, 'ONLINE', ?, 104857600))"));
        s.bindAll(
            {QString::fromLatin1(ts[0]), QString::fromLatin1(ts[1]),
             QStringLiteral("%1/%2.dbf").arg(sid.toLower(), QString::fromLatin1(ts[0]).toLower())});
        s.step();
    }
    // The view queries read these rows by NAME: DB_NAME in V$DATABASE and V$INSTANCE, HOST_NAME in
    // V$INSTANCE, NLS_RDBMS_VERSION in V$INSTANCE and V$VERSION, GLOBAL_DB_NAME in GLOBAL_NAME.
    const QString props[][3] = {
        {QStringLiteral("NLS_RDBMS_VERSION"), o.version,
         QStringLiteral("RDBMS version for NLS parameters")},
        {QStringLiteral("GLOBAL_DB_NAME"), o.globalName.toUpper(),
         QStringLiteral("Global database name")},
        {QStringLiteral("DB_NAME"), sid, QStringLiteral("Database name")},
        {QStringLiteral("DB_DOMAIN"), o.domain.toUpper(), QStringLiteral("Database domain")},
        {QStringLiteral("HOST_NAME"), o.hostName, QStringLiteral("Host of the database")},
        {QStringLiteral("DB_CREATED"), created, QStringLiteral("Creation time")},
        {QStringLiteral("NLS_CHARACTERSET"), QStringLiteral("AL32UTF8"),
         QStringLiteral("Character set")},
    };
    for (const auto &p : props) {
        SqliteStatement s(db, QStringLiteral(R"(INSERT INTO "SYS.PROPS$" VALUES (?, ?, ?))"));
        s.bindAll({p[0], p[1], p[2]});
        s.step();
    }
    // Oracle's defaults for the parameters the programs read or change.
    const QString parameters[][3] = {
        {QStringLiteral("job_queue_processes"), QStringLiteral("10"), QStringLiteral("3")},
        {QStringLiteral("open_links"), QStringLiteral("4"), QStringLiteral("3")},
        {QStringLiteral("processes"), QStringLiteral("150"), QStringLiteral("3")},
        {QStringLiteral("sessions"), QStringLiteral("170"), QStringLiteral("3")},
        {QStringLiteral("db_name"), sid, QStringLiteral("2")},
        {QStringLiteral("db_domain"), o.domain.toUpper(), QStringLiteral("2")},
        {QStringLiteral("global_names"), QStringLiteral("FALSE"), QStringLiteral("1")},
        {QStringLiteral("compatible"), o.version, QStringLiteral("2")},
        {QStringLiteral("java_pool_size"), QStringLiteral("33554432"), QStringLiteral("6")},
        {QStringLiteral("shared_pool_size"), QStringLiteral("67108864"), QStringLiteral("6")},
        {QStringLiteral("nls_date_format"), QStringLiteral("DD-MON-RR"), QStringLiteral("2")},
        {QStringLiteral("nls_language"), QStringLiteral("AMERICAN"), QStringLiteral("2")},
        {QStringLiteral("nls_territory"), QStringLiteral("AMERICA"), QStringLiteral("2")},
        {QStringLiteral("utl_file_dir"), QString(), QStringLiteral("2")},
    };
    // The third field becomes the integer TYPE, ISDEFAULT is always 'TRUE', and the description
    // repeats the parameter name.
    for (const auto &p : parameters) {
        SqliteStatement s(
            db, QStringLiteral(R"(INSERT INTO "SYS.PARAMETER$" VALUES (?, ?, ?, 'TRUE', ?))"));
        s.bindAll({p[0], p[1], p[2].toInt(), p[0]});
        s.step();
    }
    // One Dictionary serves all registrations below, so its inserts go through the same connection
    // and transaction.
    Dictionary dict(db);
    // The SYS tables are objects of SYS like any other: sys.obj$ and sys.view$ are read.
    const QStringList sysTables = {"USER$",    "OBJ$",  "COL$",           "CDEF$",      "CCOL$",
                                   "IND$",     "ICOL$", "VIEW$",          "SEQ$",       "SYN$",
                                   "LINK$",    "TS$",   "PROPS$",         "PARAMETER$", "GRANT$",
                                   "SESSION$", "JOB$",  "SOURCE$",        "ERROR$",     "TRIGGER$",
                                   "COUNTER$", "DUAL",  "PENDING_TRANS$", "TRAN_DONE$"};
    for (const QString &t : sysTables)
        dict.registerSqliteObject(QStringLiteral("SYS"), t, TableObject, true);
    // Creates the SQLite view, registers it as a native SYS object with COL$ rows, and stores its
    // text in VIEW$ with COLS NULL. It then adds a PUBLIC synonym whose SYN$ row points at
    // SYS.<name>, so unqualified names resolve through PUBLIC.
    auto addView = [&](const QString &name, const QString &sql) {
        db.exec(QStringLiteral("CREATE VIEW \"SYS.%1\" AS %2").arg(name, sql));
        const qint64 id = dict.registerSqliteObject(QStringLiteral("SYS"), name, ViewObject, true);
        SqliteStatement s(db, QStringLiteral(R"(INSERT INTO "SYS.VIEW$" VALUES (?, ?, NULL))"));
        s.bindAll({id, sql});
        s.step();
        const qint64 syn = dict.addObject(QStringLiteral("PUBLIC"), name, SynonymObject);
        SqliteStatement p(db,
                          QStringLiteral(R"(INSERT INTO "SYS.SYN$" VALUES (?, 'SYS', ?, NULL))"));
        p.bindAll({syn, name});
        p.step();
    };
    for (const ViewDef &v : kViews)
        addView(QString::fromLatin1(v.name), QString::fromUtf8(v.sql));
    for (const ScopedView &v : kScopedViews) {
        const QString base = QString::fromLatin1(v.dbaView).mid(4);
        addView(QStringLiteral("ALL_") + base, scopedViewSql(v, false));
        addView(QStringLiteral("USER_") + base, scopedViewSql(v, true));
    }
    // DUAL for everybody.
    const qint64 dualSyn =
        dict.addObject(QStringLiteral("PUBLIC"), QStringLiteral("DUAL"), SynonymObject);
    // DUAL is a table, not in kViews, so its PUBLIC synonym is added here.
    SqliteStatement dual(
        db, QStringLiteral(R"(INSERT INTO "SYS.SYN$" VALUES (?, 'SYS', 'DUAL', NULL))"));
    dual.bindAll({dualSyn});
    dual.step();
    // Runs after every table and view is in OBJ$, because the grants are selected from OBJ$.
    grantDictionaryToPublic(db);
    db.exec(QStringLiteral("COMMIT"));
}

// ---- Dictionary ----

std::optional<qint64> Dictionary::userId(const QString &user) {
    // No matching row gives a null scalar, the same null the upgrade probes test for, and that
    // becomes nullopt. Names are compared exactly, so case matters.
    const QVariant v = db_.scalar(
        sql(QStringLiteral(R"(SELECT "USER#" FROM "SYS.USER$" WHERE "NAME" = ?)")), {user});
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// An unknown id gives an empty string.
QString Dictionary::userName(qint64 id) {
    return db_
        .scalar(sql(QStringLiteral(R"(SELECT "NAME" FROM "SYS.USER$" WHERE "USER#" = ?)")), {id})
        .toString();
}

// Columns come back in COL# order. NULL precision or scale becomes -1, and a NULL default becomes
// an empty string. These mirror addColumns, which writes -1 and empty text as NULL, so a round
// trip keeps the values. Any NULLABLE value other than 'N' counts as nullable.
std::vector<ColumnInfo> Dictionary::columnsOf(qint64 objectId) {
    std::vector<ColumnInfo> columns;
    SqliteStatement s(
        db_,
        sql(QStringLiteral(
            R"(SELECT "NAME", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DATA_DEFAULT"
           FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")")));
    s.bind(1, objectId);
    while (s.step()) {
        ColumnInfo c;
        c.name = s.value(0).toString();
        c.dataType = s.value(1).toString();
        c.length = s.value(2).toInt();
        c.precision = s.value(3).isNull() ? -1 : s.value(3).toInt();
        c.scale = s.value(4).isNull() ? -1 : s.value(4).toInt();
        c.nullable = s.value(5).toString() != QLatin1String("N");
        c.defaultText = s.value(6).toString();
        columns.push_back(c);
    }
    return columns;
}

// Three TYPE# codes are excluded. Rows are ordered by TYPE# and only the first is read, so when an
// owner has several objects with one name, the lowest type code wins. Columns are loaded only for
// tables and views. viewText stays empty for native views.
std::optional<ObjectInfo> Dictionary::findObject(const QString &owner, const QString &name) {
    SqliteStatement s(
        db_,
        sql(QStringLiteral(
            R"(SELECT o."OBJ#", o."TYPE#", o."STATUS", o."NATIVE" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
           WHERE u."NAME" = ? AND o."NAME" = ? AND o."TYPE#" NOT IN (1, 11, 12) ORDER BY o."TYPE#")")));
    s.bindAll({owner, name});
    if (!s.step())
        return std::nullopt;
    ObjectInfo info;
    info.id = s.value(0).toLongLong();
    info.type = s.value(1).toInt();
    // STATUS 1 is what addObject writes and what DBA_OBJECTS shows as VALID.
    info.valid = s.value(2).toInt() == 1;
    info.native = s.value(3).toInt() == 1;
    info.schema = schema_;
    info.owner = owner;
    info.name = name;
    if (info.type == TableObject || info.type == ViewObject)
        info.columns = columnsOf(info.id);
    if (info.type == ViewObject && !info.native)
        info.viewText =
            db_.scalar(sql(QStringLiteral(R"(SELECT "TEXT" FROM "SYS.VIEW$" WHERE "OBJ#" = ?)")),
                       {info.id})
                .toString();
    return info;
}

// An explicit owner is searched alone; otherwise schema is searched, then PUBLIC. For example,
// SCOTT asking for DBA_TABLES finds nothing under SCOTT, finds PUBLIC's synonym, reads SYN$
// SYS.DBA_TABLES and returns that view. A synonym with no SYN$ row yields nullopt. A synonym with
// a NODE raises as unsupported.
std::optional<ObjectInfo> Dictionary::resolve(const QString &schema, const QString &owner,
                                              const QString &name) {
    std::optional<ObjectInfo> found;
    if (!owner.isEmpty()) {
        found = findObject(owner, name);
    } else {
        found = findObject(schema, name);
        if (!found)
            found = findObject(QStringLiteral("PUBLIC"), name);
    }
    // Follow synonyms (a chain of at most a few).
    for (int hops = 0; found && found->type == SynonymObject && hops < 8; ++hops) {
        SqliteStatement s(
            db_, sql(QStringLiteral(
                     R"(SELECT "OWNER", "NAME", "NODE" FROM "SYS.SYN$" WHERE "OBJ#" = ?)")));
        s.bind(1, found->id);
        if (!s.step())
            return std::nullopt;
        if (!s.value(2).isNull())
            raiseUnsupported(QStringLiteral("synonym for a remote object"));
        found = findObject(s.value(0).toString(), s.value(1).toString());
    }
    return found;
}

// Raises error 1918 with the owner name when the user is unknown. The new row gets STATUS 1, equal
// CTIME and MTIME, and NATIVE NULL. The returned rowid is the new OBJ#, since OBJ# is the INTEGER
// PRIMARY KEY. The unique index I_OBJ2 rejects a second object with the same owner, name and type.
qint64 Dictionary::addObject(const QString &owner, const QString &name, int type) {
    const std::optional<qint64> ownerId = userId(owner);
    if (!ownerId)
        raise(1918, {owner});
    const QString stamp = now();
    SqliteStatement s(
        db_,
        sql(QStringLiteral(
            R"(INSERT INTO "SYS.OBJ$" ("OWNER#", "NAME", "TYPE#", "CTIME", "MTIME", "STATUS") VALUES (?, ?, ?, ?, ?, 1))")));
    s.bindAll({*ownerId, name, type, stamp, stamp});
    s.step();
    return db_.lastInsertRowId();
}

// Positions continue after `after`: with after 3, two columns get COL# 4 and 5. One prepared
// statement is reset and re-bound for each column. A negative precision or scale, or an empty
// default, is stored as NULL.
void Dictionary::addColumns(qint64 objectId, const std::vector<ColumnInfo> &columns, int after) {
    SqliteStatement s(
        db_, sql(QStringLiteral(R"(INSERT INTO "SYS.COL$" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?))")));
    int position = after;
    for (const ColumnInfo &c : columns) {
        s.reset();
        s.bindAll({objectId, ++position, c.name, c.dataType, c.length,
                   c.precision < 0 ? QVariant() : QVariant(c.precision),
                   c.scale < 0 ? QVariant() : QVariant(c.scale), c.nullable ? "Y" : "N",
                   c.defaultText.isEmpty() ? QVariant() : QVariant(c.defaultText)});
        s.step();
    }
}

// Deletes by OBJ# from the listed tables, with OBJ$ last. Tables not in the list, such as CDEF$,
// IND$ or GRANT$, are left as they are. Each name is quoted with its SYS. prefix so sql() can
// redirect it.
void Dictionary::removeObject(qint64 objectId) {
    for (const char *table : {"SYS.COL$", "SYS.VIEW$", "SYS.SEQ$", "SYS.SYN$", "SYS.SOURCE$",
                              "SYS.ERROR$", "SYS.TRIGGER$", "SYS.OBJ$"}) {
        SqliteStatement s(db_, sql(QStringLiteral(R"(DELETE FROM "%1" WHERE "OBJ#" = ?)")
                                       .arg(QString::fromLatin1(table))));
        s.bind(1, objectId);
        s.step();
    }
}

qint64 Dictionary::registerSqliteObject(const QString &owner, const QString &name, int type,
                                        bool native) {
    const qint64 id = addObject(owner, name, type);
    if (native)
        db_.scalar(sql(QStringLiteral(R"(UPDATE "SYS.OBJ$" SET "NATIVE" = 1 WHERE "OBJ#" = ?)")),
                   {id});
    addColumns(id, sqliteColumns(owner, name, type));
    return id;
}

std::vector<ColumnInfo> Dictionary::sqliteColumns(const QString &owner, const QString &name,
                                                  int type) {
    std::vector<ColumnInfo> columns;
    SqliteStatement s(db_, QStringLiteral("PRAGMA table_info(\"%1.%2\")").arg(owner, name));
    while (s.step()) {
        QString declared = s.value(2).toString();
        if (declared.isEmpty() && type == ViewObject)
            declared = computedColumnType(name, s.value(1).toString());
        ColumnInfo c = columnFromDeclaredType(s.value(1).toString(), declared);
        // notnull 0 means nullable, including INTEGER PRIMARY KEY columns declared without NOT
        // NULL.
        c.nullable = s.value(3).toInt() == 0;
        columns.push_back(c);
    }
    return columns;
}

// The upsert creates the counter at 1 or adds one to it; the value is then read back. A new
// counter returns 1 on its first call and 2 on its second. The two statements run separately on
// db_.
qint64 Dictionary::nextNumber(const QString &counter) {
    SqliteStatement s(
        db_,
        sql(QStringLiteral(
            R"(INSERT INTO "SYS.COUNTER$" VALUES (?, 1) ON CONFLICT("NAME") DO UPDATE SET "VALUE" = "VALUE" + 1)")));
    s.bind(1, counter);
    s.step();
    return db_
        .scalar(sql(QStringLiteral(R"(SELECT "VALUE" FROM "SYS.COUNTER$" WHERE "NAME" = ?)")),
                {counter})
        .toLongLong();
}

} // namespace nevdb
