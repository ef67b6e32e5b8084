rem The replication schema's tables: the wizards' work tables and the kernel's own.
rem Arguments: SANTOVEL password, service.
conn santovel/&1@&2;
set define off
set feedback off

create table santovel.temporary_flows (
  source_sid                   varchar2(30),
  target_sid                   varchar2(30),
  group_name                   varchar2(30),
  flow_category                varchar2(30),
  flow_name                    varchar2(30),
  source_mview_view_owner      varchar2(30)  default 'BASTREGO',
  source_mview_view_name       varchar2(30),
  source_table_owner           varchar2(30),
  source_table_name            varchar2(30),
  target_table_owner           varchar2(30),
  target_table_name            varchar2(30),
  cross_flow                   number,
  source_flow_temp_view_owner  varchar2(30)  default 'BASTREGO',
  source_flow_temp_view_name   varchar2(30),
  target_flow_temp_table_owner varchar2(30)  default 'BASTREGO',
  target_flow_temp_table_name  varchar2(30),
  flow_flag_on_off             number(1)     default 1,
  flow_commit_block            number(3)     default 32,
  flow_max_transaction         number        default 1024,
  snap_parallel_degreed        number(2)     default 1,
  source_snap_log_table_owner  varchar2(30)  default 'BASTREGO',
  source_snap_log_table_name   varchar2(30),
  snap_type                    char(1)       default 'F',
  snap_flag_truncate           number(1)     default 0,
  snap_flag_update             number(1)     default 1,
  snap_flag_insert             number(1)     default 1,
  snap_flag_delete             number(1)     default 1,
  snap_flag_delete_log         number(1)     default 1,
  replication_catalog          number(1)     default 0,
  transaction_volume           char(1)       default 'S',
  interval                     varchar2(200) default 'SYSDATE + 1/24',
  create_snapshot              number(1)     default 0,
  populate_snapshot            number(1)     default 0,
  data_tablespace              varchar2(30),
  index_tablespace             varchar2(30),
  source_select_view           clob);

create table santovel.tree_flows (
  id                    number,
  parent_id             number,
  type                  number,
  name                  varchar2(30),
  source_sid            varchar2(30),
  source_table_owner    varchar2(30),
  source_table_name     varchar2(30),
  target_sid            varchar2(30),
  target_table_owner    varchar2(30),
  target_table_name     varchar2(30),
  group_name            varchar2(30),
  flow_category         varchar2(30),
  flow_name             varchar2(30),
  flow_flag_on_off      number(1),
  flow_commit_block     number(3),
  flow_max_transaction  number,
  snap_parallel_degreed number(2),
  snap_type             char(1),
  snap_flag_truncate    number(1),
  snap_flag_update      number(1),
  snap_flag_insert      number(1),
  snap_flag_delete      number(1),
  snap_flag_delete_log  number(1),
  transaction_volume    char(1),
  interval              varchar2(200),
  create_snapshot       number(1),
  populate_snapshot     number(1),
  data_tablespace       varchar2(30),
  index_tablespace      varchar2(30),
  source_select_view    clob);

create table santovel.flows_source_target (
  source_sid varchar2(30) not null,
  target_sid varchar2(30) not null);

rem The names GET_NAME gave: the same arguments get the same name again, and no name is
rem given twice.
create table santovel.name$ (
  source_sid   varchar2(30),
  view_owner   varchar2(30),
  view_name    varchar2(30),
  target_sid   varchar2(30),
  target_owner varchar2(30),
  target_table varchar2(30),
  object_owner varchar2(30),
  object_name  varchar2(128),
  kind         varchar2(30) not null,
  name         varchar2(30) not null,
  constraint name$_uk unique (name));

rem Log rows that could not be applied, with the database's message.
create table santovel.flow_error$ (
  flow#      number       not null,
  sequence$$ number,
  error_code number,
  message    varchar2(512),
  logged     date         default sysdate);

exit;
