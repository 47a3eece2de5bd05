'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

async function control(svc, path, body) {
  const r = await fetch(`${svc.baseUrl}${path}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  return { status: r.status, json: await r.json() };
}

test('bulk seed gives the main account N conversations of M messages each', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const seeded = await control(svc, '/_control/bulk-seed', { conversations: 40, messages: 7 });
  assert.equal(seeded.status, 200, JSON.stringify(seeded.json));

  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login('demo', 'demo123')).status, 200);
  const list = (await c.request('GET', '/api/messages/conversations')).json.data.list;
  assert.equal(list.length, 40);
  const groups = list.filter((v) => v.chatType === 'group');
  assert.equal(groups.length, seeded.json.data.groups);
  assert.ok(groups.length >= 7 && groups.length < 40);
  for (const [flag, key] of [['isPinned', 'pinned'], ['isMuted', 'muted']]) {
    assert.equal(list.filter((v) => v[flag]).length, seeded.json.data[key], flag);
    assert.ok(seeded.json.data[key] > 0, flag);
  }
  assert.equal(list.filter((v) => v.unreadCount > 0).length, seeded.json.data.unread);
  assert.ok(seeded.json.data.unread > 0);
  // Pinned first, then the latest: conversation 1 is pinned and the newest.
  assert.equal(list[0].targetName, '联系人 1');
  assert.equal(list[0].lastMessage.content, '第 7 条消息（会话 1）');

  for (const v of [list.find((x) => x.chatType === 'private'), groups[0]]) {
    const r = await c.request('GET', `/api/messages?targetId=${v.targetId}&chatType=${v.chatType}&limit=30`);
    assert.equal(r.status, 200, r.text);
    const messages = r.json.data.list || r.json.data;
    assert.equal(messages.length, 7, v.targetName);
  }
});

test('bulk seed refuses counts out of range', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  for (const body of [{ conversations: -1, messages: 1 }, { conversations: 1.5, messages: 1 }, { conversations: 1, messages: 100000 }, {}]) {
    assert.equal((await control(svc, '/_control/bulk-seed', body)).status, 400, JSON.stringify(body));
  }
});

test('bulk chats mix every kind of message and the first group has 12 members', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const seeded = await control(svc, '/_control/bulk-seed', { conversations: 5, messages: 30 });
  assert.equal(seeded.status, 200, JSON.stringify(seeded.json));
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login('demo', 'demo123')).status, 200);
  const list = (await c.request('GET', '/api/messages/conversations')).json.data.list;
  const pictures = new Set();
  for (const v of list) {
    const messages = (await c.request('GET', `/api/messages?targetId=${v.targetId}&chatType=${v.chatType}&limit=30`)).json.data;
    const page = messages.list || messages;
    assert.equal(page.length, 30, v.targetName);
    const types = new Set(page.map((m) => m.messageType));
    for (const type of ['text', 'image', 'file', 'voice', 'video']) assert.ok(types.has(type), `${v.targetName} ${type}`);
    assert.ok(page.some((m) => m.replyToId > 0 && m.replySnapshot), v.targetName);
    const sets = page.filter((m) => (m.clientMessageId || '').startsWith('set|'));
    assert.equal(sets.length % 3, 0, v.targetName);
    assert.ok(sets.length >= 3, v.targetName);
    assert.equal(page[page.length - 1].messageType, 'text');
    for (const m of page) if (m.messageType === 'image') pictures.add(m.mediaUrl);
  }
  // The pictures come in several sizes and are served.
  assert.equal(pictures.size, 4);
  for (const url of pictures) assert.equal((await fetch(`${svc.baseUrl}${url}`)).status, 200, url);

  const members = (await c.request('GET', `/api/groups/${seeded.json.data.bigGroup}/members`)).json.data.list;
  assert.equal(members.length, 12);
  assert.equal(members.filter((m) => m.avatar.includes('default_avatar')).length, 3);
  assert.equal(members.filter((m) => m.avatar && !m.avatar.includes('default_avatar')).length, 9);
});
