-- Who may do what with the market's tables.
--
-- Rights follow the caller's role in app_metadata, which only the service role (the auth
-- server's admin interface, used by the functions) can write. user_metadata is the user's own to
-- edit (PUT /auth/v1/user), so nothing here reads it. The role is read from auth.users at each
-- statement rather than from the token, so a changed role, a ban or a deleted account takes
-- effect at once and not when the token runs out.
--
-- Each row of velora.role_rights grants one role what it may do with one table: read, insert,
-- update, delete; on every row, or (owner_column) only on the rows whose owner column holds the
-- caller's account id, where a row it adds or changes must keep it; and (updatable_columns) with
-- its updates limited to some columns. A role without a row for a table may do nothing with it.
-- A write the role may not make at all is refused whole, "permission denied for table ...", as a
-- database role's missing grant refuses it; rows outside its reach are simply not there for it.
-- An update of a column outside the updatable ones is refused the same way.

create schema if not exists velora;
revoke all on schema velora from public;
grant usage on schema velora to anon, authenticated;

create table if not exists velora.role_rights (
    role text not null,
    table_name text not null,
    may_read boolean not null default false,
    may_insert boolean not null default false,
    may_update boolean not null default false,
    may_delete boolean not null default false,
    owner_column text,
    updatable_columns text[],
    primary key (role, table_name)
);
revoke all on velora.role_rights from public, anon, authenticated;

-- Written whole by each migration that changes it.
delete from velora.role_rights;
insert into velora.role_rights
    (role, table_name, may_read, may_insert, may_update, may_delete, owner_column, updatable_columns) values
    ('admin', 'orders_velora', true, true, true, true, null, null),
    ('admin', 'delivery_orders', true, true, true, true, null, null),
    ('admin', 'notifications', true, true, true, true, null, null),
    ('admin', 'messenger_status_history', true, true, true, true, null, null),
    ('admin', 'knowledge_base_velora', true, true, true, true, null, null),
    ('admin', 'customer_queries_velora', true, true, true, true, null, null),
    -- Orders, deliveries, assignment, notifications and the messengers' status.
    ('Despachador', 'orders_velora', true, true, true, true, null, null),
    ('Despachador', 'delivery_orders', true, true, true, true, null, null),
    ('Despachador', 'notifications', true, true, true, true, null, null),
    ('Despachador', 'messenger_status_history', true, false, false, false, null, null),
    -- Orders, the knowledge base and the dashboard's figures; deliveries as the orders screen
    -- shows them, assigned or not.
    ('Vendedor', 'orders_velora', true, true, true, true, null, null),
    ('Vendedor', 'delivery_orders', true, false, false, false, null, null),
    ('Vendedor', 'knowledge_base_velora', true, true, true, true, null, null),
    ('Vendedor', 'customer_queries_velora', true, false, false, false, null, null),
    -- The deliveries and notifications addressed to it, the status of its deliveries, and reports
    -- of its own.
    ('Mensajero', 'delivery_orders', true, false, true, false, 'messenger_id', array['status', 'updated_at']),
    ('Mensajero', 'notifications', true, false, false, false, 'messenger_id', null),
    ('Mensajero', 'messenger_status_history', false, true, false, false, 'messenger_id', null);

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

-- 'all', 'own' or 'none': how far the caller's role reaches the table for one action ('read',
-- 'insert', 'update' or 'delete').
create or replace function velora.reach(target text, action text) returns text
language sql stable security definer set search_path = '' as $$
    select coalesce((
        select case
                   when not case action
                                when 'read' then r.may_read
                                when 'insert' then r.may_insert
                                when 'update' then r.may_update
                                when 'delete' then r.may_delete
                            end then 'none'
                   when r.owner_column is null then 'all'
                   else 'own'
               end
        from velora.role_rights r
        where r.role = velora.caller_role() and r.table_name = target), 'none')
$$;

-- The column that holds the caller's account id in the rows its role reaches, if any.
create or replace function velora.owner_column(target text) returns text
language sql stable security definer set search_path = '' as $$
    select r.owner_column
    from velora.role_rights r
    where r.role = velora.caller_role() and r.table_name = target
$$;

create or replace function velora.updatable_columns(target text) returns text[]
language sql stable security definer set search_path = '' as $$
    select r.updatable_columns
    from velora.role_rights r
    where r.role = velora.caller_role() and r.table_name = target
$$;

-- Refuses a write that the caller's role may not make at all, before any row is touched. The
-- service role and the database's owner are not limited here.
create or replace function velora.refuse_unreached_write() returns trigger
language plpgsql set search_path = '' as $$
begin
    if current_user in ('anon', 'authenticated') and velora.reach(tg_table_name, lower(tg_op)) = 'none' then
        raise exception using errcode = '42501', message = format('permission denied for table %s', tg_table_name);
    end if;
    return null;
end
$$;

-- Refuses a change to a column outside the ones the caller's role may set.
create or replace function velora.refuse_unupdatable_columns() returns trigger
language plpgsql set search_path = '' as $$
declare
    allowed text[];
begin
    if current_user not in ('anon', 'authenticated') then
        return new;
    end if;
    allowed := velora.updatable_columns(tg_table_name);
    if allowed is not null and (to_jsonb(new) - allowed) is distinct from (to_jsonb(old) - allowed) then
        raise exception using errcode = '42501', message = format('permission denied for table %s', tg_table_name);
    end if;
    return new;
end
$$;

revoke all on function velora.caller_role(), velora.reach(text, text), velora.owner_column(text),
    velora.updatable_columns(text), velora.refuse_unreached_write(), velora.refuse_unupdatable_columns()
    from public;
grant execute on function velora.caller_role(), velora.reach(text, text), velora.owner_column(text),
    velora.updatable_columns(text), velora.refuse_unreached_write(), velora.refuse_unupdatable_columns()
    to anon, authenticated;

-- Grants, row-level security, policies and the two write guards of every table. The anonymous
-- key may read (and finds no row); only signed-in users may write.
do $$
declare
    target text;
    owner text;
    action text;
    scope text;
    actions constant text[] := array['read', 'insert', 'update', 'delete'];
    commands constant text[] := array['select', 'insert', 'update', 'delete'];
begin
    foreach target in array array['orders_velora', 'delivery_orders', 'customer_queries_velora',
                                   'knowledge_base_velora', 'messenger_status_history', 'notifications'] loop
        execute format('revoke all on table public.%I from anon, authenticated', target);
        execute format('grant select on table public.%I to anon, authenticated', target);
        execute format('grant insert, update, delete on table public.%I to authenticated', target);
        execute format('alter table public.%I enable row level security', target);

        for i in 1 .. 4 loop
            action := actions[i];
            -- The rows an action reaches: all of them, or those whose owner column (one of those
            -- the table's grants name) holds the caller's id.
            scope := format('(select velora.reach(%L, %L)) = ''all''', target, action);
            for owner in select distinct r.owner_column from velora.role_rights r
                         where r.table_name = target and r.owner_column is not null loop
                scope := scope || format(
                    ' or ((select velora.reach(%1$L, %2$L)) = ''own'' and (select velora.owner_column(%1$L)) = %3$L'
                    ' and %3$I = (select auth.uid()::text))', target, action, owner);
            end loop;
            execute format('drop policy if exists %I on public.%I', 'velora_' || action, target);
            execute format('create policy %I on public.%I for %s to authenticated %s',
                           'velora_' || action, target, commands[i],
                           case action
                               when 'insert' then format('with check (%s)', scope)
                               when 'update' then format('using (%1$s) with check (%1$s)', scope)
                               else format('using (%s)', scope)
                           end);
        end loop;

        execute format('drop trigger if exists velora_refuse_unreached_write on public.%I', target);
        execute format('create trigger velora_refuse_unreached_write before insert or update or delete on public.%I '
                       'for each statement execute function velora.refuse_unreached_write()', target);
        execute format('drop trigger if exists velora_refuse_unupdatable_columns on public.%I', target);
        execute format('create trigger velora_refuse_unupdatable_columns before update on public.%I '
                       'for each row execute function velora.refuse_unupdatable_columns()', target);

        -- An identity column draws from a sequence, which an insert by a signed-in user needs.
        if pg_get_serial_sequence(format('public.%I', target), 'id') is not null then
            execute format('grant usage on sequence %s to authenticated',
                           pg_get_serial_sequence(format('public.%I', target), 'id'));
        end if;
    end loop;
end
$$;
