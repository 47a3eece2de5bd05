'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { RawPeer } = require('../rawpeer');
const { RawClient } = require('../lib/wsclient');

async function startPeer(t) {
  const peer = new RawPeer({ quiet: true });
  const port = await peer.listen(0);
  t.after(() => peer.close());
  const base = `http://127.0.0.1:${port}`;
  const control = async (method, path, body) => {
    const res = await fetch(`${base}/_control/${path}`, { method, body: body && JSON.stringify(body) });
    return res.json();
  };
  return { peer, base, control };
}

test('default script: open packet, join answer, recorded handshake', async (t) => {
  const { base, control } = await startPeer(t);
  const client = RawClient.connect(base, 'tok+/=');
  t.after(() => client.close());
  await client.joined();
  assert.match(client.frames[0], /^0\{"sid":"[^"]+","upgrades":\[\],"pingInterval":25000/);
  assert.deepEqual((await control('GET', 'wait?frame=40&timeoutMs=1000')).ok, true);
  const [conn] = (await control('GET', 'state')).connections;
  assert.deepEqual([conn.path, conn.query.EIO, conn.query.token, conn.headers['x-platform']], ['/socket.io/', '4', 'tok+/=', 'desktop']);
});

test('scripted frames, answers, refusals and abrupt closes', async (t) => {
  const { base, control } = await startPeer(t);
  await control('POST', 'script', {
    onConnect: [{ send: '0' }, { send: '2probe' }, { send: '43' }, { send: '42/ns,9["ev",5]' }, { send: '42[' }],
    onFrame: { 3: [{ send: '44{"message":"nope"}' }] },
  });
  const client = RawClient.connect(base, 't');
  t.after(() => client.close());
  await client.waitFor((f) => f === '44{"message":"nope"}');
  assert.deepEqual(client.frames, ['0', '2probe', '43', '42/ns,9["ev",5]', '42[', '44{"message":"nope"}']);
  const received = (await control('GET', 'received')).frames.map((r) => r.frame);
  assert.deepEqual(received, ['40', '3'], 'the client answered the bare open packet and the ping');

  await control('POST', 'terminate', {});
  await new Promise((resolve) => client.ws.once('close', resolve));
  assert.equal(client.closed.code, 1006);

  await control('POST', 'script', { reject: 503 });
  await assert.rejects(RawClient.connect(base, 't').opened, /handshake refused: 503/);
});

test('held handshakes wait for a release; a reset drops them', async (t) => {
  const { base, control } = await startPeer(t);
  const heldCount = async (n) => {
    for (let i = 0; i < 200 && (await control('GET', 'state')).held !== n; i++) await new Promise((r) => setTimeout(r, 5));
    return (await control('GET', 'state')).held;
  };
  await control('POST', 'script', { hold: true });
  const client = RawClient.connect(base, 't');
  t.after(() => client.close());
  assert.equal(await heldCount(1), 1);
  assert.equal(client.ws.readyState, client.ws.CONNECTING);
  assert.deepEqual((await control('GET', 'state')).connections, []);
  assert.deepEqual(await control('POST', 'release', {}), { released: 1 });
  await client.joined();

  const dropped = RawClient.connect(base, 't');
  assert.equal(await heldCount(1), 1);
  await control('POST', 'reset', {});
  await assert.rejects(dropped.opened);
  assert.equal((await control('GET', 'state')).held, 0);
});
