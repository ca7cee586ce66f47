-- Who may do what with the market's tables.
--
-- Rights follow the caller's role in app_metadata, which only the service role (the auth
-- server's admin interface, used by the functions) can write. user_metadata is the user's own to
-- edit (PUT /auth/v1/user), so nothing here reads it. The role is read from auth.users at each
-- statement rather than from the token, so a changed role, a ban or a deleted account takes
-- effect at once and not when the token runs out.
--
-- Each role reaches each table in one of three ways per action: 'all' rows, its 'own' rows (the
-- table's owner column holds its account id), or 'none'. A write the role may not make at all is
-- refused whole, "permission denied for table ...", as the grants of a real database role would
-- refuse it; rows outside its reach are simply not there for it. Where a role may change only
-- some columns of its rows, a change to any other column is refused the same way.

create schema if not exists velora;
revoke all on schema velora from public;
grant usage on schema velora to anon, authenticated;

create table if not exists velora.row_owners (
    table_name text primary key,
    owner_column text not null
);

create table if not exists velora.role_rights (
    role text not null,
    table_name text not null,
    reads text not null check (reads in ('all', 'own', 'none')),
    adds text not null check (adds in ('all', 'own', 'none')),
    changes text not null check (changes in ('all', 'own', 'none')),
    removes text not null check (removes in ('all', 'own', 'none')),
    -- The columns the role may set when it changes a row; null for every column.
    changeable_columns text[],
    primary key (role, table_name)
);
revoke all on velora.row_owners, velora.role_rights from public, anon, authenticated;

-- The table of rights is written whole by each migration that changes it.
delete from velora.row_owners;
insert into velora.row_owners (table_name, owner_column) values
    ('delivery_orders', 'messenger_id'),
    ('notifications', 'messenger_id'),
    ('messenger_status_history', 'messenger_id');

delete from velora.role_rights;
insert into velora.role_rights (role, table_name, reads, adds, changes, removes, changeable_columns) values
    ('admin', 'orders_velora', 'all', 'all', 'all', 'all', null),
    ('admin', 'delivery_orders', 'all', 'all', 'all', 'all', null),
    ('admin', 'customer_queries_velora', 'all', 'all', 'all', 'all', null),
    ('admin', 'knowledge_base_velora', 'all', 'all', 'all', 'all', null),
    ('admin', 'messenger_status_history', 'all', 'all', 'all', 'all', null),
    ('admin', 'notifications', 'all', 'all', 'all', 'all', null),
    ('Despachador', 'orders_velora', 'all', 'all', 'all', 'all', null),
    ('Despachador', 'delivery_orders', 'all', 'all', 'all', 'all', null),
    ('Despachador', 'customer_queries_velora', 'all', 'all', 'all', 'all', null),
    ('Despachador', 'knowledge_base_velora', 'all', 'all', 'all', 'all', null),
    ('Despachador', 'messenger_status_history', 'all', 'all', 'all', 'all', null),
    ('Despachador', 'notifications', 'all', 'all', 'all', 'all', null),
    ('Vendedor', 'orders_velora', 'all', 'all', 'all', 'all', null),
    ('Vendedor', 'delivery_orders', 'all', 'all', 'all', 'all', null),
    ('Vendedor', 'customer_queries_velora', 'all', 'all', 'all', 'all', null),
    ('Vendedor', 'knowledge_base_velora', 'all', 'all', 'all', 'all', null),
    ('Vendedor', 'messenger_status_history', 'all', 'all', 'all', 'all', null),
    ('Vendedor', 'notifications', 'all', 'all', 'all', 'all', null),
    ('Mensajero', 'delivery_orders', 'own', 'none', 'own', 'none', array['status', 'updated_at']),
    ('Mensajero', 'notifications', 'own', 'none', 'none', 'none', null),
    ('Mensajero', 'messenger_status_history', 'none', 'own', 'none', 'none', null);

-- The caller's role: none for the anonymous key, a banned or deleted account, or an account
-- without one.
create or replace function velora.caller_role() returns text
language sql stable security definer set search_path = '' as $$
    select u.raw_app_meta_data ->> 'role'
    from auth.users u
    where u.id = auth.uid()
      and u.deleted_at is null
      and (u.banned_until is null or u.banned_until <= now())
$$;

-- 'all', 'own' or 'none': how far the caller's role reaches the table for one action
-- ('reads', 'adds', 'changes' or 'removes').
create or replace function velora.reach(target text, action text) returns text
language sql stable security definer set search_path = '' as $$
    select coalesce((
        select case action
                   when 'reads' then r.reads
                   when 'adds' then r.adds
                   when 'changes' then r.changes
                   when 'removes' then r.removes
               end
        from velora.role_rights r
        where r.role = velora.caller_role() and r.table_name = target), 'none')
$$;

create or replace function velora.changeable_columns(target text) returns text[]
language sql stable security definer set search_path = '' as $$
    select r.changeable_columns
    from velora.role_rights r
    where r.role = velora.caller_role() and r.table_name = target
$$;

-- Refuses a write that the caller's role may not make at all, before any row is touched. The
-- service role and the database's owner are not limited here.
create or replace function velora.refuse_unreached_write() returns trigger
language plpgsql set search_path = '' as $$
begin
    if current_user in ('anon', 'authenticated') and velora.reach(
            tg_table_name,
            case tg_op when 'INSERT' then 'adds' when 'UPDATE' then 'changes' else 'removes' end) = 'none' then
        raise exception using errcode = '42501', message = format('permission denied for table %s', tg_table_name);
    end if;
    return null;
end
$$;

-- Refuses a change to a column outside the ones the caller's role may set.
create or replace function velora.refuse_unchangeable_columns() returns trigger
language plpgsql set search_path = '' as $$
declare
    allowed text[];
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    allowed := velora.changeable_columns(tg_table_name);
    if allowed is not null and (to_jsonb(new) - allowed) is distinct from (to_jsonb(old) - allowed) then
        raise exception using errcode = '42501', message = format('permission denied for table %s', tg_table_name);
    end if;
    return new;
end
$$;

revoke all on function velora.caller_role(), velora.reach(text, text), velora.changeable_columns(text),
    velora.refuse_unreached_write(), velora.refuse_unchangeable_columns() from public;
grant execute on function velora.caller_role(), velora.reach(text, text), velora.changeable_columns(text),
    velora.refuse_unreached_write(), velora.refuse_unchangeable_columns() to anon, authenticated;

-- Grants, row-level security, policies and the two write guards of every table. The anonymous
-- key may read (and finds no row); only signed-in users may write.
do $$
declare
    target text;
    owner text;
    scope text;
begin
    foreach target in array array['orders_velora', 'delivery_orders', 'customer_queries_velora',
                                   'knowledge_base_velora', 'messenger_status_history', 'notifications'] loop
        execute format('revoke all on table public.%I from anon, authenticated', target);
        execute format('grant select on table public.%I to anon, authenticated', target);
        execute format('grant insert, update, delete on table public.%I to authenticated', target);
        execute format('alter table public.%I enable row level security', target);

        select o.owner_column into owner from velora.row_owners o where o.table_name = target;
        -- The rows an action reaches: all of them, or those whose owner column names the caller.
        scope := 'reach = ''all''';
        if owner is not null then
            scope := format('reach = ''all'' or (reach = ''own'' and %I = (select auth.uid()::text))', owner);
        end if;

        execute format('drop policy if exists velora_reads on public.%I', target);
        execute format('create policy velora_reads on public.%I for select to authenticated using (%s)',
                       target, replace(scope, 'reach', format('(select velora.reach(%L, ''reads''))', target)));
        execute format('drop policy if exists velora_adds on public.%I', target);
        execute format('create policy velora_adds on public.%I for insert to authenticated with check (%s)',
                       target, replace(scope, 'reach', format('(select velora.reach(%L, ''adds''))', target)));
        execute format('drop policy if exists velora_changes on public.%I', target);
        execute format('create policy velora_changes on public.%I for update to authenticated using (%s) with check (%s)',
                       target, replace(scope, 'reach', format('(select velora.reach(%L, ''changes''))', target)),
                       replace(scope, 'reach', format('(select velora.reach(%L, ''changes''))', target)));
        execute format('drop policy if exists velora_removes on public.%I', target);
        execute format('create policy velora_removes on public.%I for delete to authenticated using (%s)',
                       target, replace(scope, 'reach', format('(select velora.reach(%L, ''removes''))', target)));

        execute format('drop trigger if exists velora_refuse_unreached_write on public.%I', target);
        execute format('create trigger velora_refuse_unreached_write before insert or update or delete on public.%I '
                       'for each statement execute function velora.refuse_unreached_write()', target);
        execute format('drop trigger if exists velora_refuse_unchangeable_columns on public.%I', target);
        execute format('create trigger velora_refuse_unchangeable_columns before update on public.%I '
                       'for each row execute function velora.refuse_unchangeable_columns()', target);

        -- An identity column draws from a sequence, which an insert by a signed-in user needs.
        if pg_get_serial_sequence(format('public.%I', target), 'id') is not null then
            execute format('grant usage on sequence %s to authenticated',
                           pg_get_serial_sequence(format('public.%I', target), 'id'));
        end if;
    end loop;
end
$$;
