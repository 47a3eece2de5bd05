'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { online } = require('./support/online');
const { RawClient } = require('../lib/wsclient');

test('handshake: open packet, namespace join, refused tokens', async (t) => {
  const svc = await DevService.start({ pingIntervalMs: 1500, pingTimeoutMs: 1200 });
  t.after(() => svc.close());
  const demo = await online(svc, 'demo', t);
  const open = JSON.parse(demo.socket.frames[0].slice(1));
  assert.deepEqual([open.pingInterval, open.pingTimeout, open.upgrades], [1500, 1200, []]);

  const stranger = RawClient.connect(svc.baseUrl, 'at.not-a-token');
  await assert.rejects(stranger.opened, /handshake refused: 400/);

  await demo.api.control('POST', 'tokens/expire', { userId: demo.id });
  const stale = RawClient.connect(svc.baseUrl, demo.api.token);
  await assert.rejects(stale.opened, /handshake refused/);
  assert.equal((await demo.api.control('GET', `connections?userId=${demo.id}`)).data.count, 1, 'open connections stay');
});

test('pushes caused by REST calls', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await online(svc, 'demo', t);
  const presence = demo.socket.event('userOnline');
  const zw = await online(svc, 'zhangwei', t);
  assert.deepEqual(await presence, { userId: zw.id, isOnline: true });

  // The sender's second device hears its own message; the sending device does not.
  const zwPhone = RawClient.connect(svc.baseUrl, zw.api.token, { deviceId: 'second-device' });
  t.after(() => zwPhone.close());
  await zwPhone.joined();

  const sent = await zw.api.call('POST', '/api/messages', {
    clientMessageId: '{m1}', targetId: demo.id, chatType: 'private', messageType: 'text', content: '在吗？', receiverId: demo.id,
  });
  const pushed = await demo.socket.event('newMessage');
  assert.deepEqual([pushed.id, pushed.senderId, pushed.content, pushed.chatType, pushed.receiverId],
    [sent.json.data.id, zw.id, '在吗？', 'private', demo.id]);
  assert.equal((await zwPhone.event('newMessage')).id, sent.json.data.id);

  const groupSent = await demo.api.call('POST', '/api/messages', {
    clientMessageId: '{g1}', targetId: 20001, chatType: 'group', messageType: 'text', content: '开会了', groupId: 20001,
  });
  const inGroup = await zw.socket.event('newMessage');
  assert.deepEqual([inGroup.id, inGroup.groupId, inGroup.chatType], [groupSent.json.data.id, 20001, 'group']);

  const convs = (await demo.api.call('GET', '/api/messages/conversations')).json.data.list;
  const withZw = convs.find((c) => c.chatType === 'private' && c.targetId === zw.id);
  await demo.api.call('PUT', `/api/messages/conversations/${withZw.id}/read`);
  assert.deepEqual(await zw.socket.event('messages_read'), await zwPhone.event('messages_read'));
  assert.equal((await zw.socket.event('messages_read')).readerId, demo.id);

  await zw.api.call('DELETE', `/api/messages/${sent.json.data.id}/revoke`);
  const revoke = await demo.socket.event('messageRevoked');
  assert.deepEqual([revoke.messageId, revoke.operatorId], [sent.json.data.id, zw.id]);

  const zl = await online(svc, 'zhaolei', t);
  await demo.api.call('POST', '/api/friends/handle', { requestId: 50001, action: 'accept' });
  assert.equal((await zl.socket.event('friendRequest')).status, 'accepted');
  const offline = demo.socket.event('userOffline');
  zl.socket.close();
  assert.deepEqual(await offline, { userId: zl.id, isOnline: false }, 'presence reaches the new friend');

  await zl.api.call('DELETE', `/api/friends/${demo.id}`);
  await zl.api.call('POST', '/api/friends/request', { friendId: demo.id, message: '再加一次', source: '', remark: '', group: '' });
  assert.equal((await demo.socket.event('friendRequest')).message, '再加一次');
});

test('control door: pushes, frames, closes and forced log-out', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await online(svc, 'demo', t);
  const ctl = (path, body) => demo.api.control('POST', path, body);

  assert.equal((await ctl('push', { userId: demo.id, event: 'newFriendRequest', data: { x: 1 } })).data.reached, 1);
  assert.deepEqual(await demo.socket.event('newFriendRequest'), { x: 1 });
  await ctl('push', { userId: demo.id, frame: '42/chat,7["weird"]' });
  await demo.socket.waitFor((f) => f === '42/chat,7["weird"]');

  await ctl('send-message', { fromId: 10003, targetId: demo.id, content: '控制门发来的' });
  assert.equal((await demo.socket.event('newMessage')).content, '控制门发来的');

  await ctl('namespace-disconnect', { userId: demo.id });
  await demo.socket.waitFor((f) => f.startsWith('41'));
  assert.equal(demo.socket.closed, null, '"41" leaves the WebSocket open');

  const second = await online(svc, 'demo', t);
  await ctl('force-logout', { userId: demo.id });
  assert.deepEqual(Object.keys(await second.socket.event('forceDisconnected')).sort(), ['message', 'reason']);
  assert.equal(await second.api.refresh(), false, 'a forced log-out ends the refresh token too');

  const third = await online(svc, 'zhangwei', t);
  assert.equal((await ctl('close', { userId: third.id, mode: 'terminate' })).data.closed, 1);
  await new Promise((resolve) => third.socket.ws.once('close', resolve));
  assert.equal(third.socket.closed.code, 1006, 'terminate drops the TCP connection without a close frame');
});

test('silence holds every frame, pings included, and keeps the connection', async (t) => {
  // Pings come often; a pong may take a loaded machine a while, but the
  // silence outlasts the wait for it, so a heartbeat check left running
  // would drop the connection.
  const svc = await DevService.start({ pingIntervalMs: 100, pingTimeoutMs: 1000 });
  t.after(() => svc.close());
  const demo = await online(svc, 'demo', t);
  await demo.socket.waitFor((f) => f === '2', 20000);
  const atSilence = demo.socket.frames.length;
  const silencedAt = Date.now();
  await demo.api.control('POST', 'silence', { userId: demo.id, ms: 2500 });
  await demo.api.control('POST', 'push', { userId: demo.id, event: 'held', data: {} });
  // Unsilenced, the push and about four pings would come within this time.
  await new Promise((r) => setTimeout(r, Math.max(0, silencedAt + 450 - Date.now())));
  // One ping written just before the silence began may still be on its way;
  // nothing sent after it began arrives while silenced.
  const during = demo.socket.frames.slice(atSilence);
  assert.deepEqual(during.filter((f) => f !== '2'), [], 'nothing arrives while silenced');
  assert.ok(during.length <= 1, `no ping goes out while silenced: ${during.length}`);
  await demo.socket.event('held', 20000);
  const heldAt = demo.socket.frames.findIndex((f) => f.startsWith('42') && f.includes('"held"'));
  await demo.socket.waitFor(() => demo.socket.frames.lastIndexOf('2') > heldAt, 20000);
  assert.equal(demo.socket.closed, null);
  assert.equal((await demo.api.control('GET', `connections?userId=${demo.id}`)).data.count, 1);
});

test('a burst arrives whole and in order: stored texts, or a list of events repeated', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await online(svc, 'demo', t);
  const ctl = (body) => demo.api.control('POST', 'burst', body);

  assert.deepEqual((await ctl({ userId: demo.id, messages: 300, fromId: 10003, content: '刷屏' })).data,
    { reached: 1, sent: 300 });
  await demo.socket.waitFor((f) => f.includes('"刷屏 300"'));
  const pushed = demo.socket.events('newMessage').map((f) => JSON.parse(f.slice(2))[1]);
  assert.deepEqual(pushed.map((m) => m.content), Array.from({ length: 300 }, (_, i) => `刷屏 ${i + 1}`));
  assert.ok(pushed.every((m, i) => m.senderId === 10003 && (i === 0 || m.id > pushed[i - 1].id)));
  const stored = (await demo.api.call('GET', '/api/messages?targetId=10003&chatType=private&limit=5')).json.data.list;
  assert.equal(stored.at(-1).content, '刷屏 300', 'the texts are stored as sent');

  const events = [{ event: 'userOnline', data: { userId: 10002 } }, { event: 'friendRequest' }];
  assert.equal((await ctl({ userId: demo.id, events, repeat: 3 })).data.sent, 6);
  await demo.socket.waitFor((f) => f.includes('"seq":5'));
  const tail = demo.socket.frames.filter((f) => f.includes('"seq"')).map((f) => JSON.parse(f.slice(2)));
  assert.deepEqual(tail.map(([name, data]) => [name, data.seq]),
    [['userOnline', 0], ['friendRequest', 1], ['userOnline', 2], ['friendRequest', 3], ['userOnline', 4], ['friendRequest', 5]]);

  assert.equal((await ctl({ userId: demo.id, events: [] })).success, false);
});
