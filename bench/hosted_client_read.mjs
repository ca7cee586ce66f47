// The dashboard's two reads done the way the hosted client library pages by itself: every order
// created since a given time, then every customer query, each with `.range()` (offset and limit)
// in pages of the server's row cap, one after another until a short page. Prints one line of JSON:
// the wall time of the reads and the rows received.
//
// Usage: node hosted_client_read.mjs URL ANON_KEY ACCESS_TOKEN SINCE
// with @supabase/supabase-js (and, on Node before 22, ws) installed where NODE_PATH points
// (see README.md).

import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';

const require = createRequire(import.meta.url);
const { createClient } = require('@supabase/supabase-js');

const [url, anonKey, token, since] = process.argv.slice(2);
// Node before 22 has no WebSocket of its own: the library's change feed client, made with every
// client though unused here, takes the "ws" package's.
const realtime = globalThis.WebSocket ? {} : { transport: require('ws') };
// The signed-in user's token for every request, as the console sends it.
const supabase = createClient(url, anonKey, {
    accessToken: async () => token,
    realtime,
});
const page = 1000;

async function readAll(table) {
    let rows = 0;
    for (let from = 0; ; from += page) {
        const { data, error } = await supabase
            .from(table)
            .select('*')
            .gte('created_at', since)
            .order('id')
            .range(from, from + page - 1);
        if (error)
            throw new Error(`${table}: ${error.message}`);
        rows += data.length;
        if (data.length < page)
            return rows;
    }
}

const start = performance.now();
const orders = await readAll('orders_velora');
const queries = await readAll('customer_queries_velora');
console.log(JSON.stringify({ ms: performance.now() - start, orders, queries }));
