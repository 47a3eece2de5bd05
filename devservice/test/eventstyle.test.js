'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { online } = require('./support/online');

test('event style: every spelling of the names and the three key styles', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await online(svc, 'demo', t);
  const ctl = (path, body) => demo.api.control('POST', path, body);
  const send = (content) => ctl('send-message', { fromId: 10003, targetId: demo.id, content });

  await ctl('event-style', { names: 1, keys: 'snake' });
  await send('蛇形');
  const snake = await demo.socket.event('new_message');
  assert.deepEqual([snake.sender_id, snake.receiver_id, snake.chat_type, snake.content, snake.id], [10003, demo.id, 'private', '蛇形', snake.id]);
  assert.equal(snake.senderId, undefined);
  assert.ok(snake.created_at);

  await ctl('event-style', { names: { messageRevoked: 'message_revoke', friendRequest: 'newFriendRequest' }, keys: 'other' });
  await send('旧名字');
  const other = await demo.socket.event('newMessage');
  assert.deepEqual([other.fromId, other.toId, other.text, other.type], [10003, demo.id, '旧名字', 'text']);
  assert.ok(other.timestamp);
  const wf = await online(svc, 'wangfang', t);
  const sent = await wf.api.call('POST', '/api/messages', { clientMessageId: '{r}', targetId: demo.id, chatType: 'private', messageType: 'text', content: '撤回我' });
  await wf.api.call('DELETE', `/api/messages/${sent.json.data.id}/revoke`);
  const revoke = await demo.socket.event('message_revoke');
  assert.deepEqual([revoke.id, revoke.userId, revoke.senderId, revoke.operatorId], [sent.json.data.id, wf.id, undefined, undefined]);

  await assert.rejects(async () => {
    const r = await ctl('event-style', { keys: 'kebab' });
    if (!r.success) throw new Error(r.message);
  }, /keys must be/);
  await ctl('reset', {});
  assert.deepEqual((await demo.api.control('GET', 'event-style')).data.keys, 'camel');
});

test('generated attachments: sizes, chunks, a status, a cut body', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const small = await fetch(`${svc.baseUrl}/gen/a.txt?bytes=40&chunk=7`);
  assert.equal(small.headers.get('content-length'), '40');
  assert.equal(await small.text(), '0123456789abcdef0123456789abcdef01234567');
  const missing = await fetch(`${svc.baseUrl}/gen/x?status=404`);
  assert.equal(missing.status, 404);
  const chunked = await fetch(`${svc.baseUrl}/gen/y?bytes=100000&length=none`);
  assert.equal(chunked.headers.get('content-length'), null);
  assert.equal((await chunked.arrayBuffer()).byteLength, 100000);
  await assert.rejects(async () => (await fetch(`${svc.baseUrl}/gen/z?bytes=100000&cut=5000`)).arrayBuffer());

  const demo = await online(svc, 'demo', t);
  const made = await demo.api.control('POST', 'attachments', { largeBytes: 1000 });
  const names = made.data.list.map((m) => m.fileName);
  assert.ok(names.includes('run.sh') && names.includes('../../etc/passwd') && names.includes('.hidden'));
  assert.equal((await demo.socket.event('newMessage')).messageType, 'file');
});
