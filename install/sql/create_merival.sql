rem The replication catalog, owned by MERIVAL. Arguments: MERIVAL password, service.
rem Run again, it keeps the tables that exist and their rows.
conn merival/&1@&2;
set define off
set feedback off

create table merival.sid$ (
  sid        varchar2(30)  not null,
  host_name  varchar2(30)  not null,
  ip         varchar2(30)  not null,
  short_name varchar2(3)   not null,
  db_name    varchar2(30),
  db_domain  varchar2(128),
  os         varchar2(30),
  constraint sid$_pk primary key (sid));

create table merival.user$ (
  sid      varchar2(30)  not null,
  owner    varchar2(30)  not null,
  password varchar2(512) not null,
  constraint user$_pk primary key (sid, owner));
rem The encrypted form is longer than the clear text: catalogs of earlier installations grow.
alter table merival.user$ modify (password varchar2(512));

rem The key that encrypts the passwords of USER$: made once per installation (by the PASS
rem package's script), read by MERIVAL's routines alone; nobody is granted this table.
create table merival.key$ (
  id  number(1) not null,
  key raw(32)   not null,
  constraint key$_pk primary key (id));

create table merival.manager$ (
  mid#      number(3)     not null,
  host_name varchar2(30)  not null,
  ip        varchar2(128) not null,
  port      number(10)    not null,
  constraint manager$_pk primary key (mid#));

create table merival.service$ (
  sid     varchar2(30) not null,
  mid#    number(3)    not null,
  order#  number(2)    not null,
  timeout number,
  constraint service$_pk primary key (sid, mid#));

create table merival.http$ (
  http#     number(3)     not null,
  host_name varchar2(30),
  ip        varchar2(128),
  constraint http$_pk primary key (http#));

create table merival.dad$ (
  sid             varchar2(30)  not null,
  http#           number(3)     not null,
  dad_name        varchar2(128) not null,
  url_root        varchar2(512) not null,
  descriptor_name varchar2(64),
  constraint dad$_pk primary key (sid, http#, dad_name, url_root));

create table merival.group$ (
  group#     number       not null,
  group_name varchar2(64),
  constraint group$_pk primary key (group#));

create table merival.source_tab$ (
  source_sid           varchar2(30) not null,
  source_tab#          number       not null,
  source_flag_truncate number(1),
  constraint source_tab$_pk primary key (source_sid, source_tab#));

create table merival.materialized_view$ (
  source_sid    varchar2(30) not null,
  source_mview# number       not null,
  constraint materialized_view$_pk primary key (source_sid, source_mview#));

create table merival.snapshot$ (
  source_sid            varchar2(30) not null,
  source_mview#         number       not null,
  source_tab#           number       not null,
  snap_parallel_degreed number(2),
  snap_type             char(1),
  snap_flag_update      number(1),
  snap_flag_insert      number(1),
  snap_flag_delete      number(1),
  snap_flag_delete_log  number(1),
  constraint snapshot$_pk primary key (source_sid, source_mview#, source_tab#));

create table merival.target_tab$ (
  target_sid  varchar2(30) not null,
  target_tab# number       not null,
  constraint target_tab$_pk primary key (target_sid, target_tab#));

rem GROUP# ties a flow to its group; CROSS_FLOW# is kept for the catalog's readers.
create table merival.flow$ (
  flow#                number        not null,
  source_sid           varchar2(30),
  source_mview#        number,
  target_sid           varchar2(30),
  target_tab#          number,
  flow_category        varchar2(30),
  flow_name            varchar2(128),
  flow_flag_on_off     number(1),
  flow_commit_block    number(3),
  flow_max_transaction number,
  group#               number,
  cross_flow#          number,
  constraint flow$_pk primary key (flow#));

rem The kernel's own: every object a flow is made of (its name and its number in the
rem database that holds it; a job's number for SOURCE_FLOW_JOB#), and a flow's figures.
create table merival.flow_object$ (
  flow#       number       not null,
  object_kind varchar2(30) not null,
  sid         varchar2(30),
  owner       varchar2(30),
  object_name varchar2(30),
  object#     number,
  constraint flow_object$_pk primary key (flow#, object_kind));

rem FLOW_STAT$ is what the applies record of themselves: the latest one (started, ended,
rem rows applied and refused, where it ran), the latest success and failure, and the
rem hand-over to a manager that no apply has confirmed yet (with the failures in a row).
create table merival.flow_stat$ (
  flow#            number not null,
  pending          number,
  errors           number,
  last_run         date,
  last_start       date,
  last_end         date,
  last_rows        number,
  last_refused     number,
  last_where       varchar2(200),
  ok_end           date,
  ok_rows          number,
  fail_at          date,
  fail_message     varchar2(4000),
  fail_where       varchar2(200),
  handoff_at       date,
  handoff_mid      number,
  handoff_to       varchar2(200),
  handoff_failures number,
  handoff_fail_at  date,
  constraint flow_stat$_pk primary key (flow#));

rem A catalog made by an earlier version gets the new columns (here each fails harmlessly).
alter table merival.flow_stat$ add (last_start date, last_end date, last_rows number,
  last_refused number, last_where varchar2(200), ok_end date, ok_rows number, fail_at date,
  fail_message varchar2(4000), fail_where varchar2(200), handoff_at date, handoff_mid number,
  handoff_to varchar2(200), handoff_failures number, handoff_fail_at date);

exit;
