'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');
const { SURNAMES } = require('../lib/friends');

async function control(svc, path, body) {
  const r = await fetch(`${svc.baseUrl}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: r.status, json: await r.json() };
}

test('friends seed adds N friends of every kind to the account', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login('demo', 'demo123')).status, 200);
  const before = (await c.request('GET', '/api/friends')).json.data.list.length;

  const seeded = await control(svc, '/_control/friends', { count: 60 });
  assert.equal(seeded.status, 200, JSON.stringify(seeded.json));
  assert.equal(seeded.json.data.ids.length, 60);

  const list = (await c.request('GET', '/api/friends')).json.data.list;
  assert.equal(list.length, before + 60);
  const added = list.filter((f) => seeded.json.data.ids.includes(f.friendId));
  assert.equal(added.length, 60);
  const names = added.map((f) => f.nickname);
  // Chinese names across the initials, Latin names, '#' names, one official account.
  for (const surname of SURNAMES) assert.ok(names.some((n) => n.startsWith(surname)), surname);
  for (const name of ['Alice', 'bob', '丌官', '祎然', '1号', '☆星']) assert.ok(names.includes(name), name);
  const official = added.filter((f) => f.isOfficial);
  assert.equal(official.length, 1);
  assert.equal(official[0].friendId, seeded.json.data.officialId);
  assert.equal(official[0].nickname, '翎澜助手');

  // A second call adds new users again; another account can be given friends.
  const again = await control(svc, '/_control/friends', { count: 3, userId: svc.seedIds.zhangwei });
  assert.equal(again.status, 200);
  assert.equal(new Set([...seeded.json.data.ids, ...again.json.data.ids]).size, 63);
  assert.equal((await c.request('GET', '/api/friends')).json.data.list.length, before + 60);
});

test('friends seed refuses counts out of range and unknown users', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  for (const body of [{ count: -1 }, { count: 2.5 }, { count: 100000 }, {}, { count: 1, userId: 999999 }]) {
    assert.equal((await control(svc, '/_control/friends', body)).status, 400, JSON.stringify(body));
  }
});
