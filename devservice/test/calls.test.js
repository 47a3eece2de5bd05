'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

async function signedIn(t) {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login('demo', 'demo123')).status, 200);
  return { svc, c };
}

test('the seed holds every row form of the calls page, newest first', async (t) => {
  const { c } = await signedIn(t);
  const list = (await c.request('GET', '/api/calls?limit=50')).json.data.list;
  assert.equal(list.length, 5);
  const times = list.map((r) => Date.parse(r.createdAt));
  assert.deepEqual([...times].sort((a, b) => b - a), times);
  const now = new Date();
  const local = times.map((ms) => new Date(ms));
  const sameDay = (d, e) => d.getFullYear() === e.getFullYear() && d.getMonth() === e.getMonth() && d.getDate() === e.getDate();
  const yesterday = new Date(now.getTime() - 86400000);
  assert.ok(sameDay(local[0], now), 'today');
  assert.ok(sameDay(local[1], yesterday), 'yesterday');
  // In the first days of January no day of this year lies before yesterday.
  if (now.getMonth() > 0 || now.getDate() > 3) {
    assert.ok(local.some((d) => d.getFullYear() === now.getFullYear() && d < yesterday && !sameDay(d, yesterday)), 'earlier this year');
  }
  assert.equal(local[4].getFullYear(), now.getFullYear() - 1, 'last year');
  const forms = list.map((r) => `${r.direction} ${r.type} ${r.status}`);
  for (const form of ['in audio missed', 'out video answered', 'out audio canceled', 'in video answered', 'in audio rejected']) {
    assert.ok(forms.includes(form), form);
  }
  for (const r of list) {
    assert.equal(r.peerId, r.peer.id);
    assert.ok(r.peer.nickname);
  }
});

test('posting a call: a known peer is stored for the caller, an unknown peer or oneself is refused', async (t) => {
  const { svc, c } = await signedIn(t);
  const zhangwei = svc.seedIds.zhangwei;
  const posted = await c.request('POST', '/api/calls', { peerId: zhangwei, callType: 'video', type: 'video', direction: 'out', status: 'canceled' });
  assert.equal(posted.status, 200);
  assert.equal(posted.json.data.status, 'canceled');
  assert.equal(posted.json.data.duration, 0);
  const top = (await c.request('GET', '/api/calls')).json.data.list[0];
  assert.deepEqual([top.id, top.direction, top.type, top.peerId], [posted.json.data.id, 'out', 'video', zhangwei]);

  assert.equal((await c.request('POST', '/api/calls', { peerId: 999999, callType: 'audio', direction: 'out', status: 'answered' })).status, 404);
  assert.equal((await c.request('POST', '/api/calls', { peerId: svc.seedIds.demo, callType: 'audio', direction: 'out', status: 'answered' })).status, 400);
  assert.equal((await c.request('GET', '/api/calls')).json.data.list.length, 6);
});

test('deleting a call hides it for the one who deletes it only, once', async (t) => {
  const { svc, c } = await signedIn(t);
  const first = (await c.request('GET', '/api/calls')).json.data.list[0];
  assert.equal((await c.request('DELETE', `/api/calls/${first.id}`)).status, 200);
  assert.equal((await c.request('DELETE', `/api/calls/${first.id}`)).status, 404);
  assert.ok(!(await c.request('GET', '/api/calls')).json.data.list.some((r) => r.id === first.id));
  const other = new ServiceClient(svc.baseUrl);
  assert.equal((await other.login('wangfang', 'demo123')).status, 200);
  assert.ok((await other.request('GET', '/api/calls')).json.data.list.some((r) => r.id === first.id));
});
