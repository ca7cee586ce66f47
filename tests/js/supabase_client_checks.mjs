// The everyday calls of the official JavaScript client, made with its default options against a
// velora-server, as another app of the market (a messenger's app, the bot server) makes them:
// sign-in, a change feed (serializer 2.0.0, the library's default), .single() and .maybeSingle()
// on reads and writes, rpc() to a function the server does not have.
//
// Usage: node supabase_client_checks.mjs URL ANON_KEY EMAIL PASSWORD
// Prints one line per check ("ok NAME" or "FAIL NAME: why") and exits non-zero when one failed.

import { createClient } from '@supabase/supabase-js';

const [url, anonKey, email, password] = process.argv.slice(2);
const supabase = createClient(url, anonKey);

let failures = 0;
function check(name, condition, why) {
    if (condition) {
        console.log(`ok ${name}`);
    } else {
        failures += 1;
        console.log(`FAIL ${name}: ${why}`);
    }
}
const show = (value) => JSON.stringify(value);

// Resolves with the first value `poll` returns that is not undefined, or undefined after timeoutMs.
function waitFor(poll, timeoutMs) {
    return new Promise((resolve) => {
        const started = Date.now();
        const timer = setInterval(() => {
            const value = poll();
            if (value !== undefined || Date.now() - started > timeoutMs) {
                clearInterval(timer);
                resolve(value);
            }
        }, 10);
    });
}

async function main() {
    const signIn = await supabase.auth.signInWithPassword({ email, password });
    check('sign-in', !signIn.error && signIn.data.session, show(signIn.error));
    if (signIn.error)
        return;

    // A change feed on the orders, joined with the signed-in user's token.
    const inserted = [];
    let feedStatus;
    const channel = supabase
        .channel('public:orders_velora')
        .on('postgres_changes', { event: 'INSERT', schema: 'public', table: 'orders_velora' }, (change) =>
            inserted.push(change.new),
        )
        .subscribe((status, error) => {
            feedStatus = error ? `${status}: ${error.message}` : status;
        });
    await waitFor(() => (feedStatus === undefined ? undefined : feedStatus), 10000);
    check('feed subscribes with serializer 2.0.0', feedStatus === 'SUBSCRIBED', `status ${feedStatus}`);

    // A write that asks for its one row back gets the object itself.
    const customer = `JS client ${Date.now()}`;
    const created = await supabase
        .from('orders_velora')
        .insert({ user_name: customer, total: 12.5 })
        .select()
        .single();
    check(
        'insert().select().single() answers the row as an object',
        !created.error && created.data && !Array.isArray(created.data) && created.data.user_name === customer,
        show(created),
    );
    const id = created.data?.id;

    const delivered = await waitFor(() => inserted.find((row) => row.id === id), 10000);
    check('the feed delivers the insert', delivered && delivered.user_name === customer, show(inserted));

    const one = await supabase.from('orders_velora').select('id,user_name').eq('id', id).single();
    check('select().single() on one row', !one.error && one.data?.id === id && one.data.user_name === customer,
          show(one));

    const none = await supabase.from('orders_velora').select().eq('id', 'no-such-order').single();
    check(
        'select().single() on no row is 406 PGRST116',
        none.status === 406 && none.error?.code === 'PGRST116' && none.error.details === 'The result contains 0 rows' &&
            none.data === null,
        show(none),
    );

    const maybeNone = await supabase.from('orders_velora').select().eq('id', 'no-such-order').maybeSingle();
    check('select().maybeSingle() on no row is null', !maybeNone.error && maybeNone.data === null, show(maybeNone));

    const maybeOne = await supabase.from('orders_velora').select('id').eq('id', id).maybeSingle();
    check('select().maybeSingle() on one row', !maybeOne.error && maybeOne.data?.id === id, show(maybeOne));

    // A second order of the same customer: an update that would reach both is refused, and
    // neither row changes.
    await supabase.from('orders_velora').insert({ user_name: customer, total: 1 });
    const both = await supabase
        .from('orders_velora')
        .update({ notes: 'both' })
        .eq('user_name', customer)
        .select()
        .single();
    check(
        'update().select().single() over two rows is 406 PGRST116',
        both.status === 406 && both.error?.code === 'PGRST116' && both.error.details === 'The result contains 2 rows',
        show(both),
    );
    const untouched = await supabase.from('orders_velora').select('notes').eq('user_name', customer);
    check(
        'the refused update changed nothing',
        !untouched.error && untouched.data.length === 2 && untouched.data.every((row) => row.notes === null),
        show(untouched),
    );

    const removedBoth = await supabase.from('orders_velora').delete().eq('user_name', customer).select().single();
    const insertedTwo = await supabase
        .from('orders_velora')
        .insert([{ user_name: customer }, { user_name: customer }])
        .select()
        .single();
    const stillTwo = await supabase.from('orders_velora').select('id').eq('user_name', customer);
    check(
        'delete() and a two-row insert() with .single() are refused and change nothing',
        removedBoth.status === 406 && insertedTwo.status === 406 && insertedTwo.error?.details === 'The result contains 2 rows' &&
            !stillTwo.error && stillTwo.data.length === 2,
        show({ removedBoth, insertedTwo, stillTwo }),
    );

    const missing = await supabase
        .from('orders_velora')
        .update({ notes: 'nobody' })
        .eq('id', 'no-such-order')
        .select()
        .maybeSingle();
    check('update().select().maybeSingle() on no row is null', !missing.error && missing.data === null,
          show(missing));

    const noFunction = await supabase.rpc('no_such_function');
    check(
        'rpc() to a missing function is 404 PGRST202',
        noFunction.status === 404 && noFunction.error?.code === 'PGRST202' &&
            noFunction.error.message ===
                'Could not find the function public.no_such_function without parameters in the schema cache',
        show(noFunction),
    );
    const withArguments = await supabase.rpc('assign_order', { order_id: id, messenger: 'm1' });
    check(
        'rpc() with arguments names them',
        withArguments.status === 404 && withArguments.error?.code === 'PGRST202' &&
            withArguments.error.message ===
                'Could not find the function public.assign_order(messenger, order_id) in the schema cache',
        show(withArguments),
    );

    await supabase.removeChannel(channel);
    await supabase.auth.signOut();
}

main()
    .catch((error) => {
        failures += 1;
        console.log(`FAIL unexpected: ${error?.stack ?? error}`);
    })
    .finally(() => {
        supabase.removeAllChannels();
        process.exit(failures === 0 ? 0 : 1);
    });
