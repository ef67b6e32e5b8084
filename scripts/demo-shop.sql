rem The demo's application schema SHOP: related tables with primary and foreign keys and a
rem few hundred rows. Run as SYSTEM; a SHOP that exists already is left as it is.
set feedback off
declare
  n number;
begin
  select count(*) into n from dba_users where username = 'SHOP';
  if n > 0 then
    return;
  end if;
  execute immediate 'create user shop identified by shop default tablespace data_small';
  execute immediate 'create table shop.customers (id number(10) primary key, ' ||
                    'name varchar2(60) not null, city varchar2(40))';
  execute immediate 'create table shop.products (id number(10) primary key, ' ||
                    'name varchar2(60) not null, price number(10, 2) not null)';
  execute immediate 'create table shop.orders (id number(10) primary key, ' ||
                    'customer_id number(10) not null references shop.customers, ' ||
                    'ordered date default sysdate not null)';
  execute immediate 'create table shop.order_lines (order_id number(10) references shop.orders, ' ||
                    'line number(3), product_id number(10) not null references shop.products, ' ||
                    'quantity number(6) not null, primary key (order_id, line))';
  for i in 1 .. 40 loop
    execute immediate 'insert into shop.customers values (:1, :2, :3)'
      using i, 'Customer ' || i, case mod(i, 4) when 0 then 'Lisboa' when 1 then 'Porto'
                                              when 2 then 'Braga' else 'Faro' end;
  end loop;
  for i in 1 .. 25 loop
    execute immediate 'insert into shop.products values (:1, :2, :3)'
      using i, 'Product ' || i, 2.5 * i;
  end loop;
  for i in 1 .. 120 loop
    execute immediate 'insert into shop.orders values (:1, :2, sysdate - :3)'
      using i, mod(i * 7, 40) + 1, mod(i, 30);
    for l in 1 .. mod(i, 3) + 1 loop
      execute immediate 'insert into shop.order_lines values (:1, :2, :3, :4)'
        using i, l, mod(i + l * 5, 25) + 1, mod(i * l, 9) + 1;
    end loop;
  end loop;
  commit;
end;
/
exit;
