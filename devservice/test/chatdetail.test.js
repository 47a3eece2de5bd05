'use strict';
// The endpoints behind the chat detail panel's actions: mute and pin, clear,
// block and unblock (a blocked sender is refused), delete a conversation and
// a friend; each refuses what is not the caller's.
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

const LINA = 10004;

async function signedIn(svc, user = 'demo') {
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login(user, 'demo123')).status, 200);
  return c;
}

async function conversationWith(c, targetId) {
  const list = (await c.call('GET', '/api/messages/conversations')).json.data.list;
  return list.find((x) => x.targetId === targetId && x.chatType === 'private');
}

test('mute, pin, clear and delete a conversation', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await signedIn(svc);
  const conv = await conversationWith(demo, LINA);
  assert.ok(conv);

  assert.equal((await demo.call('PUT', `/api/messages/conversations/${conv.id}/mute`, { isMuted: true })).json.data.isMuted, true);
  assert.equal((await demo.call('PUT', `/api/messages/conversations/${conv.id}/pin`, { isPinned: false })).json.data.isPinned, false);
  const after = await conversationWith(demo, LINA);
  assert.deepEqual([after.isMuted, after.isPinned], [true, false]);

  assert.equal((await demo.call('POST', '/api/messages/clear', { targetId: LINA, chatType: 'private' })).json.success, true);
  const history = (await demo.call('GET', `/api/messages?targetId=${LINA}&chatType=private&limit=30`)).json.data.list;
  assert.equal(history.length, 0, 'cleared for the caller');
  assert.equal((await demo.call('POST', '/api/messages/clear', { targetId: 0, chatType: 'private' })).status, 400);

  assert.equal((await demo.call('DELETE', `/api/messages/conversations/${conv.id}`)).json.success, true);
  assert.equal(await conversationWith(demo, LINA), undefined);
  const zw = await signedIn(svc, 'zhangwei');
  assert.equal((await zw.call('DELETE', `/api/messages/conversations/${conv.id}`)).status, 404, 'only its owner deletes it');
});

test('a blocked sender is refused; unblocked, the message goes through', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await signedIn(svc);
  const lina = await signedIn(svc, 'lina');
  const before = (await demo.call('GET', `/api/messages?targetId=${LINA}&chatType=private&limit=100`)).json.data.list.length;
  await demo.call('PUT', `/api/friends/${LINA}/block`);
  const refused = await lina.call('POST', '/api/messages', { targetId: 10001, chatType: 'private', content: '在吗' });
  assert.equal(refused.status, 403);
  assert.equal(refused.json.success, false);
  const after = (await demo.call('GET', `/api/messages?targetId=${LINA}&chatType=private&limit=100`)).json.data.list;
  assert.equal(after.length, before, 'nothing stored for the one who blocked');
  // The blocker may still write.
  assert.equal((await demo.call('POST', '/api/messages', { targetId: LINA, chatType: 'private', content: 'hi' })).status, 200);
  await demo.call('DELETE', `/api/friends/${LINA}/block`);
  assert.equal((await lina.call('POST', '/api/messages', { targetId: 10001, chatType: 'private', content: '在吗' })).status, 200);
});

test('block, unblock and delete a friend', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await signedIn(svc);
  assert.equal((await demo.call('PUT', `/api/friends/${LINA}/block`)).json.data.isBlocked, true);
  assert.equal((await demo.call('DELETE', `/api/friends/${LINA}/block`)).json.data.isBlocked, false);
  const self = (await demo.call('GET', '/api/auth/me')).json.data;
  if (self && self.id) assert.equal((await demo.call('PUT', `/api/friends/${self.id}/block`)).status, 400);

  assert.equal((await demo.call('DELETE', `/api/friends/${LINA}`)).json.success, true);
  const friends = (await demo.call('GET', '/api/friends')).json.data.list;
  assert.ok(!friends.some((f) => (f.friendId ?? f.id) === LINA));
  assert.equal((await demo.call('DELETE', `/api/friends/${LINA}`)).status, 404, 'no longer a friend');
});
