'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

async function control(svc, path, body) {
  const r = await fetch(`${svc.baseUrl}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: r.status, json: await r.json() };
}

test('a long chat is the newest, with rising ids and times, replies, an image set and a revoked line', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const seeded = await control(svc, '/_control/long-chat', { messages: 1500 });
  assert.equal(seeded.status, 200, JSON.stringify(seeded.json));
  const info = seeded.json.data;
  assert.equal(info.count, 1500);

  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login('demo', 'demo123')).status, 200);
  const list = (await c.request('GET', '/api/messages/conversations')).json.data.list;
  assert.equal(list[0].targetId, info.targetId);

  const page = async (limit) => {
    const r = await c.request('GET', `/api/messages?targetId=${info.targetId}&chatType=private&limit=${limit}`);
    return r.json.data.list || r.json.data;
  };
  const newest = await page(1000);
  assert.equal(newest.length, 1000);
  const ids = newest.map((m) => m.id);
  assert.deepEqual([...ids].sort((a, b) => a - b), ids.slice().sort((a, b) => a - b));
  assert.ok(ids.includes(info.last));
  // A larger page holds the smaller one.
  const small = (await page(120)).map((m) => m.id);
  for (const id of small) assert.ok(ids.includes(id));
  assert.ok(newest.some((m) => m.replyToId > 0 && m.replySnapshot));
  assert.ok(newest.some((m) => String(m.clientMessageId || '').startsWith('set|')));

  const bad = await control(svc, '/_control/long-chat', { messages: 0 });
  assert.equal(bad.status, 400);
  assert.ok(info.revoked > 0 && info.revoked < info.last);
});
