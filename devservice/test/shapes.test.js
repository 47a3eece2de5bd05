'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

async function signedIn(svc) {
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login('demo', 'demo123')).status, 200);
  return c;
}

const convs = async (c) => (await c.request('GET', '/api/messages/conversations')).json.data;
const page = async (c, targetId, chatType = 'private') =>
  (await c.request('GET', `/api/messages?targetId=${targetId}&chatType=${chatType}&limit=30`)).json.data;

test('conversation shapes: keys, sub-objects, wrappers, times and group forms', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  const plain = (await convs(c)).list;
  const zhang = plain.find((v) => v.targetId === 10002);

  const set = await c.control('POST', 'shape', {
    conversations: {
      wrapper: 'records', time: 'seconds',
      keys: { targetId: 'friend.id', title: 'target.nickname', lastText: 'lastMsg.text', time: 'lastMsg.created_at',
        chatType: null, memberCount: 'group.member_count', official: 'user.userType', region: 'target.ip_city',
        avatar: 'group.avatar' },
      groupObject: true,
    },
  });
  assert.equal(set.success, true, JSON.stringify(set));
  const data = await convs(c);
  assert.deepEqual(Object.keys(data), ['records']);
  const shaped = data.records.find((v) => v.friend && v.friend.id === 10002);
  assert.equal(shaped.targetId, undefined);
  assert.equal(shaped.chatType, undefined);
  assert.equal(shaped.target.nickname, zhang.targetName);
  assert.equal(shaped.target.ip_city, zhang.ipCity);
  assert.equal(shaped.lastMsg.text, zhang.lastMessage.content);
  assert.equal(shaped.lastMsg.created_at, String(Math.floor(Date.parse(zhang.lastMessageTime) / 1000)));
  assert.equal(shaped.user.userType, 'normal');
  assert.equal(shaped.group, undefined); // a private chat has no group object
  const group = data.records.find((v) => v.group && v.friend.id === 20001);
  assert.equal(group.group.member_count, 5);

  // The official peer by its flag; a string last message; a group by its chat type word.
  await c.control('POST', 'shape', { conversations: { wrapper: 'data', time: 'millis', groupWord: 'groupchat' } });
  const flat = await convs(c);
  assert.ok(Array.isArray(flat));
  const official = flat.find((v) => v.targetId === 10009);
  assert.equal(official.isOfficial, true);
  assert.equal(typeof official.lastMessage, 'string');
  assert.match(official.lastMessageTime, /^[0-9]{13}$/);
  assert.equal(flat.find((v) => v.targetId === 20001).chatType, 'groupchat');

  for (const wrapper of ['list', 'items', 'conversations', 'messages']) {
    await c.control('POST', 'shape', { conversations: { wrapper } });
    assert.deepEqual(Object.keys(await convs(c)), [wrapper]);
  }
  await c.control('POST', 'shape', { conversations: { wrapper: 'data.data' } });
  assert.ok(Array.isArray((await convs(c)).data));

  // Back to the store's own view.
  await c.control('POST', 'shape', { conversations: null });
  assert.deepEqual(await convs(c), { list: plain });
});

test('message shapes: aliases, revoked status, snapshots as text or quote objects, newest first', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  const plain = (await page(c, 10002)).list;
  const reply = plain.find((m) => m.replyToId > 0);
  const revoked = plain.find((m) => m.isRevoked);

  await c.control('POST', 'shape', {
    messages: {
      wrapper: 'messages', time: 'millis-number', newestFirst: true,
      keys: { serverId: 'messageId', senderId: 'fromId', text: 'message', revoked: 'status', replyToId: 'replyTo.id',
        snapshot: 'replyTo', createdAt: 'sentAt' },
      snapshotKeys: { text: 'body', senderName: 'sender.nickname', senderId: 'userId' },
    },
  });
  const shaped = (await page(c, 10002)).messages;
  assert.deepEqual(shaped.map((m) => m.messageId), plain.map((m) => m.id).reverse());
  const q = shaped.find((m) => m.messageId === reply.id);
  assert.deepEqual(q.replyTo, {
    id: reply.replyToId, body: reply.replySnapshot.content, messageType: reply.replySnapshot.messageType,
    userId: reply.replySnapshot.senderId, sender: { nickname: reply.replySnapshot.senderName },
  });
  assert.equal(q.sentAt, Date.parse(reply.createdAt));
  assert.equal(shaped.find((m) => m.messageId === revoked.id).status, 'revoked');
  assert.equal(shaped.find((m) => m.messageId !== revoked.id).status, 'sent');

  await c.control('POST', 'shape', { messages: { keys: { snapshot: 'reply_snapshot:json', replyToId: 'quoteId' } } });
  const asText = (await page(c, 10002)).list.find((m) => m.id === reply.id);
  assert.equal(typeof asText.reply_snapshot, 'string');
  assert.deepEqual(JSON.parse(asText.reply_snapshot), reply.replySnapshot);
  assert.equal(asText.quoteId, reply.replyToId);
});

test('shapes refuse unknown fields and keys two fields would share; reset forgets them', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  for (const body of [
    { conversations: { keys: { colour: 'x' } } },
    { conversations: { wrapper: 'rows' } },
    { conversations: { keys: { lastText: 'lastMessage', time: 'lastMessage.createdAt' } } },
    { messages: { keys: { replyToId: 'replyTo.id', snapshot: 'replyTo:json' } } },
  ]) {
    const r = await c.control('POST', 'shape', body);
    assert.equal(r.success, false, JSON.stringify(body));
  }
  await c.control('POST', 'shape', { messages: { wrapper: 'data' } });
  await c.control('POST', 'reset', {});
  assert.ok(Array.isArray((await page(c, 10002)).list));
});

test('verbatim records are served exactly as given, in the chosen wrapper', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  const records = [{ targetId: '', target_id: 'x', peerId: 7 }, 'not an object', 42, null, { content: ['a'] }];
  await c.control('POST', 'verbatim', { conversations: records });
  await c.control('POST', 'verbatim', { targetId: 20001, chatType: 'groupchat', messages: records });
  assert.deepEqual((await convs(c)).list, records);
  assert.deepEqual((await page(c, 20001, 'group')).list, records);
  assert.notDeepEqual((await page(c, 10002)).list, records); // other chats are untouched

  await c.control('POST', 'shape', { conversations: { wrapper: 'items' }, messages: { newestFirst: true } });
  assert.deepEqual((await convs(c)).items, records);
  assert.deepEqual((await page(c, 20001, 'group')).list, records); // verbatim: never reordered

  await c.control('POST', 'verbatim', { conversations: null, targetId: 20001, chatType: 'group', messages: null });
  assert.notDeepEqual((await convs(c)).items, records);
});
