-- The reads in the order they ask for: newest first with empty values last
-- (`order=created_at.desc.nullslast`), within a state, by priority and by last report. A plain
-- ascending index does not serve them: read backwards it gives the empty values first.
--
-- Every statement may run again on a database that already has it.

drop index if exists public.orders_velora_created_at_idx;
drop index if exists public.orders_velora_status_idx;
drop index if exists public.delivery_orders_created_at_idx;
drop index if exists public.delivery_orders_status_idx;
drop index if exists public.knowledge_base_velora_priority_idx;
drop index if exists public.messenger_status_history_last_seen_idx;

create index if not exists orders_velora_newest_idx
    on public.orders_velora (created_at desc nulls last);
create index if not exists orders_velora_status_newest_idx
    on public.orders_velora (status, created_at desc nulls last);
create index if not exists delivery_orders_newest_idx
    on public.delivery_orders (created_at desc nulls last);
create index if not exists delivery_orders_status_newest_idx
    on public.delivery_orders (status, created_at desc nulls last);
create index if not exists knowledge_base_velora_top_priority_idx
    on public.knowledge_base_velora (priority desc nulls last);
create index if not exists messenger_status_history_newest_idx
    on public.messenger_status_history (last_seen desc nulls last);
