REM ========================================================================
REM  sample_schema.sql -- the PEOPLE sample schema: regions, countries,
REM  locations, departments, jobs, employees and their job history, with a
REM  package for hiring and raises, a reporting view and a few reports.
REM
REM  Run as:  nevsql /nolog @sample_schema.sql
REM  In the manner of vendor installation scripts: the indexes are made first
REM  and the constraints take them over; objects are commented.
REM ========================================================================

set echo off
set feedback on
set verify off
whenever sqlerror exit failure rollback

prompt
prompt Creating the schema owner PEOPLE ...
connect system/manager@NEVA

create user people identified by people
  default tablespace users
  temporary tablespace temp
  quota unlimited on users;

grant create session, create table, create view, create sequence,
      create procedure, create trigger to people;

connect people/people@NEVA

prompt Creating the tables ...

-- Regions and countries: small reference tables. COUNTRIES is index-organized,
-- as lookups by its key are all it is used for.
create table regions (
  region_id    number        constraint region_id_nn not null,
  region_name  varchar2(25)
);

create unique index reg_id_pk on regions (region_id);

alter table regions add (
  constraint reg_id_pk primary key (region_id)
);

create table countries (
  country_id    char(2)       constraint country_id_nn not null,
  country_name  varchar2(40),
  region_id     number,
  constraint country_c_id_pk primary key (country_id)
)
organization index;

alter table countries add (
  constraint countr_reg_fk foreign key (region_id) references regions (region_id)
);

create table locations (
  location_id     number(4),
  street_address  varchar2(40),
  postal_code     varchar2(12),
  city            varchar2(30)  constraint loc_city_nn not null,
  country_id      char(2)
);

create unique index loc_id_pk on locations (location_id);

alter table locations add (
  constraint loc_id_pk primary key (location_id),
  constraint loc_c_id_fk foreign key (country_id) references countries (country_id)
);

create sequence locations_seq start with 1300 increment by 100 maxvalue 9900 nocache nocycle;

create table departments (
  department_id    number(4),
  department_name  varchar2(30)  constraint dept_name_nn not null,
  manager_id       number(6),
  location_id      number(4)
);

create unique index dept_id_pk on departments (department_id);

alter table departments add (
  constraint dept_id_pk primary key (department_id),
  constraint dept_loc_fk foreign key (location_id) references locations (location_id)
    on delete set null
);

create sequence departments_seq start with 280 increment by 10 maxvalue 9990 nocache nocycle;

create table jobs (
  job_id      varchar2(10),
  job_title   varchar2(35)  constraint job_title_nn not null,
  min_salary  number(6),
  max_salary  number(6)
);

create unique index job_id_pk on jobs (job_id);

alter table jobs add (
  constraint job_id_pk primary key (job_id)
);

create table employees (
  employee_id     number(6),
  first_name      varchar2(20),
  last_name       varchar2(25)  constraint emp_last_name_nn not null,
  email           varchar2(25)  constraint emp_email_nn not null,
  hire_date       date          constraint emp_hire_date_nn not null,
  job_id          varchar2(10)  constraint emp_job_nn not null,
  salary          number(8,2),
  commission_pct  number(2,2),
  manager_id      number(6),
  department_id   number(4),
  constraint emp_salary_min check (salary > 0),
  constraint emp_email_uk unique (email)
);

create unique index emp_emp_id_pk on employees (employee_id);

alter table employees add (
  constraint emp_emp_id_pk primary key (employee_id) using index emp_emp_id_pk,
  constraint emp_dept_fk foreign key (department_id) references departments,
  constraint emp_job_fk foreign key (job_id) references jobs (job_id),
  constraint emp_manager_fk foreign key (manager_id) references employees
    deferrable initially deferred
);

alter table departments add (
  constraint dept_mgr_fk foreign key (manager_id) references employees (employee_id)
    deferrable initially deferred
);

create sequence employees_seq start with 207 increment by 1 nocache nocycle;

create table job_history (
  employee_id    number(6)     constraint jhist_employee_nn not null,
  start_date     date          constraint jhist_start_date_nn not null,
  end_date       date          constraint jhist_end_date_nn not null,
  job_id         varchar2(10)  constraint jhist_job_nn not null,
  department_id  number(4),
  constraint jhist_date_interval check (end_date > start_date)
);

create unique index jhist_emp_id_st_date_pk on job_history (employee_id, start_date);

alter table job_history add (
  constraint jhist_emp_id_st_date_pk primary key (employee_id, start_date),
  constraint jhist_job_fk foreign key (job_id) references jobs,
  constraint jhist_emp_fk foreign key (employee_id) references employees on delete cascade,
  constraint jhist_dept_fk foreign key (department_id) references departments
);

create index emp_department_ix on employees (department_id);
create index emp_job_ix on employees (job_id);
create index emp_manager_ix on employees (manager_id);
create index emp_name_ix on employees (last_name, first_name);
create index dept_location_ix on departments (location_id);
create index loc_city_ix on locations (city);

comment on table regions is 'Regions of the world.';
comment on table employees is 'Employees, each with a job, a department and a manager.';
comment on column employees.commission_pct is 'Commission of sales representatives only.';

prompt Creating the package and the trigger ...

create or replace package emp_admin as
  -- Hires an employee and returns the new number.
  function hire(p_first varchar2, p_last varchar2, p_job varchar2, p_salary number,
                p_manager number, p_department number) return number;
  -- Raises a salary by a percentage; returns the new salary.
  function raise_salary(p_employee number, p_percent number) return number;
  salary_out_of_range exception;
  pragma exception_init(salary_out_of_range, -20001);
end emp_admin;
/

create or replace package body emp_admin as
  function hire(p_first varchar2, p_last varchar2, p_job varchar2, p_salary number,
                p_manager number, p_department number) return number is
    v_id employees.employee_id%type;
  begin
    insert into employees (employee_id, first_name, last_name, email, hire_date, job_id,
                           salary, manager_id, department_id)
    values (employees_seq.nextval, p_first, p_last, upper(substr(p_first, 1, 1) || p_last),
            trunc(sysdate), p_job, p_salary, p_manager, p_department)
    returning employee_id into v_id;
    return v_id;
  end hire;

  function raise_salary(p_employee number, p_percent number) return number is
    v_salary employees.salary%type;
    v_max    jobs.max_salary%type;
  begin
    update employees
       set salary = round(salary * (1 + p_percent / 100), 2)
     where employee_id = p_employee
    returning salary into v_salary;
    select j.max_salary into v_max
      from jobs j join employees e on e.job_id = j.job_id
     where e.employee_id = p_employee;
    if v_salary > v_max then
      raise_application_error(-20001, 'Salary ' || v_salary || ' above ' || v_max);
    end if;
    return v_salary;
  end raise_salary;
end emp_admin;
/

-- Job changes are kept: a new job or department writes the old one to JOB_HISTORY.
create or replace trigger update_job_history
  after update of job_id, department_id on employees
  for each row
begin
  insert into job_history (employee_id, start_date, end_date, job_id, department_id)
  values (:old.employee_id, :old.hire_date, trunc(sysdate), :old.job_id, :old.department_id);
end;
/

prompt Creating the view ...

create or replace view emp_details_view
  (employee_id, job_id, manager_id, department_id, location_id, country_id, first_name,
   last_name, salary, commission_pct, department_name, job_title, city, country_name,
   region_name)
as select e.employee_id, e.job_id, e.manager_id, e.department_id, d.location_id, l.country_id,
          e.first_name, e.last_name, e.salary, e.commission_pct, d.department_name,
          j.job_title, l.city, c.country_name, r.region_name
     from employees e, departments d, jobs j, locations l, countries c, regions r
    where e.department_id = d.department_id
      and d.location_id = l.location_id
      and l.country_id = c.country_id
      and c.region_id = r.region_id
      and j.job_id = e.job_id
with read only;

prompt Loading the data ...

insert into regions values (1, 'Europe');
insert into regions values (2, 'Americas');
insert into countries values ('PT', 'Portugal', 1);
insert into countries values ('UK', 'United Kingdom', 1);
insert into countries values ('US', 'United States of America', 2);
insert into locations values (1000, '1297 Via Cola di Rie', '00989', 'Lisbon', 'PT');
insert into locations values (1100, '93091 Calle della Testa', '10934', 'Oxford', 'UK');
insert into locations values (1200, '2014 Jabberwocky Rd', '26192', 'Southlake', 'US');
insert into jobs values ('AD_PRES', 'President', 20000, 40000);
insert into jobs values ('IT_PROG', 'Programmer', 4000, 10000);
insert into jobs values ('SA_REP', 'Sales Representative', 6000, 12000);
insert into jobs values ('ST_CLERK', 'Stock Clerk', 2000, 5000);
insert into departments values (10, 'Executive', 100, 1200);
insert into departments values (20, 'IT', 103, 1000);
insert into departments values (30, 'Sales', 145, 1100);
insert into departments values (40, 'Shipping', null, null);
insert into employees values (100, 'Steven', 'King', 'SKING', date '2003-06-17', 'AD_PRES', 24000, null, null, 10);
insert into employees values (103, 'Alexander', 'Hunold', 'AHUNOLD', date '2006-01-03', 'IT_PROG', 9000, null, 100, 20);
insert into employees values (104, 'Bruce', 'Ernst', 'BERNST', date '2007-05-21', 'IT_PROG', 6000, null, 103, 20);
insert into employees values (107, 'Diana', 'Lorentz', 'DLORENTZ', date '2007-02-07', 'IT_PROG', 4200, null, 103, 20);
insert into employees values (145, 'John', 'Russell', 'JRUSSEL', date '2004-10-01', 'SA_REP', 11000, .4, 100, 30);
insert into employees values (150, 'Peter', 'Tucker', 'PTUCKER', date '2005-01-30', 'SA_REP', 10000, .3, 145, 30);
insert into employees values (155, 'Oliver', 'Tuvault', 'OTUVAULT', date '2007-11-23', 'SA_REP', 7000, .15, 145, 30);
commit;

prompt Working with the package ...

variable new_id number
variable new_salary number
begin
  :new_id := emp_admin.hire('Trenna', 'Rajs', 'IT_PROG', 4500, 103, 20);
  :new_salary := emp_admin.raise_salary(104, 10);
end;
/
print new_id new_salary

select last_name, job_id from employees where employee_id = :new_id;

update employees set department_id = 30, job_id = 'SA_REP' where employee_id = 107;
commit;

prompt Reports ...

column last_name format a12
column department_name format a12

-- The three best paid, as ROWNUM numbers rows before the ORDER BY of its own block.
select * from (select last_name, salary from employees order by salary desc)
 where rownum <= 3;

-- Salary rank within each department.
select department_id, last_name, salary,
       rank() over (partition by department_id order by salary desc) rank_in_dept
  from employees
 where department_id in (20, 30)
 order by department_id, rank_in_dept, last_name;

-- The organization chart.
select lpad(' ', 2 * (level - 1)) || last_name org_chart, level
  from employees
 start with manager_id is null
connect by prior employee_id = manager_id
 order siblings by last_name;

-- Departments and their head counts, the empty ones too.
with head_counts as (
  select department_id, count(*) n from employees group by department_id
)
select d.department_name, nvl(h.n, 0) employees
  from departments d, head_counts h
 where d.department_id = h.department_id (+)
 order by d.department_id;

select last_name, department_name, city, region_name
  from emp_details_view
 where department_id = 30
 order by last_name;

select count(*) history_rows from job_history;

-- A yearly adjustment: clerks' and programmers' minimum salaries from a staging query.
merge into jobs j
using (select 'IT_PROG' job_id, 4500 min_salary from dual
       union all select 'HR_REP', 4000 from dual) s
   on (j.job_id = s.job_id)
 when matched then update set j.min_salary = s.min_salary
 when not matched then insert (job_id, job_title, min_salary, max_salary)
      values (s.job_id, 'Human Resources Representative', s.min_salary, 9000);
commit;

select job_id, min_salary from jobs order by job_id;

prompt Done.
exit
