-- The tables the console follows through change feeds. Realtime delivers a row's change only to
-- subscribers whose read policies reach that row.
do $$
declare
    target text;
begin
    foreach target in array array['orders_velora', 'delivery_orders'] loop
        if not exists (select 1 from pg_publication_tables
                       where pubname = 'supabase_realtime' and schemaname = 'public' and tablename = target) then
            execute format('alter publication supabase_realtime add table public.%I', target);
        end if;
    end loop;
end
$$;
