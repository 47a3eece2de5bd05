'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');
const { RawClient } = require('../lib/wsclient');

const DEMO = 10001, ZHANGWEI = 10002, ZHAOLEI = 10007, SUNYUE = 10008;

async function asUser(svc, userId, method, path, body) {
  const r = await fetch(`${svc.baseUrl}/_control/as-user`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ userId, method, path, body }),
  });
  return { status: r.status, json: await r.json() };
}

async function demoOnline(svc, t) {
  const api = new ServiceClient(svc.baseUrl);
  assert.equal((await api.login('demo', 'demo123')).status, 200);
  const socket = RawClient.connect(svc.baseUrl, api.token, { deviceId: api.deviceId });
  t.after(() => socket.close());
  await socket.joined();
  return { api, socket };
}

test('as-user: another account sends, accepts and rejects, with the pushes of the real calls', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await demoOnline(svc, t);

  // 孙悦 accepts demo's pending request: demo hears the answer.
  const pending = (await demo.api.call('GET', '/api/friends/requests')).json.data.sent.find((r) => r.user.id === SUNYUE);
  const accepted = await asUser(svc, SUNYUE, 'post', '/api/friends/handle', { requestId: pending.id, action: 'accept' });
  assert.equal(accepted.status, 200, JSON.stringify(accepted.json));
  assert.equal((await demo.socket.event('friendRequest')).status, 'accepted');
  const friends = (await demo.api.call('GET', '/api/friends')).json.data.list;
  assert.ok(friends.some((f) => f.friendId === SUNYUE));

  // 张伟 is a friend already; a new user's request reaches demo, who rejects it.
  const zl = await asUser(svc, ZHAOLEI, 'POST', '/api/friends/handle', { requestId: 1, action: 'accept' });
  assert.equal(zl.status, 404);
  await demo.api.call('POST', '/api/friends/handle', { requestId: 50001, action: 'reject' });
  await asUser(svc, ZHAOLEI, 'DELETE', `/api/friends/${DEMO}`);
  const sent = await asUser(svc, ZHAOLEI, 'POST', '/api/friends/request', { friendId: DEMO, message: '再加一次' });
  assert.equal(sent.status, 200, JSON.stringify(sent.json));
  const frame = await demo.socket.waitFor((f) => f.startsWith('42') && f.includes('再加一次'));
  const [name, pushed] = JSON.parse(frame.slice(frame.indexOf('[')));
  assert.equal(name, 'friendRequest');
  assert.deepEqual([pushed.message, pushed.user.id, pushed.status], ['再加一次', ZHAOLEI, 'pending']);

  // A GET as another user answers with that user's view.
  const theirs = await asUser(svc, ZHANGWEI, 'GET', '/api/friends');
  assert.ok(theirs.json.data.list.some((f) => f.friendId === DEMO));
});

test('as-user refuses unknown users, paths outside /api/ and routes that need no sign-in', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  for (const [userId, method, path] of [[999999, 'GET', '/api/friends'], [DEMO, 'GET', '/_control/state'],
    [DEMO, 'POST', '/api/users/login'], [DEMO, 'GET', '/api/nothing'], [DEMO, 'GET', undefined]]) {
    const r = await asUser(svc, userId, method, path);
    assert.equal(r.status, 400, `${userId} ${method} ${path}`);
    assert.equal(r.json.success, false);
  }
});

test('friend request endpoints refuse as the service does', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = new ServiceClient(svc.baseUrl);
  assert.equal((await demo.login('demo', 'demo123')).status, 200);
  const send = (friendId) => demo.call('POST', '/api/friends/request', { friendId, message: 'hi' });
  const handle = (requestId, action = 'accept') => demo.call('POST', '/api/friends/handle', { requestId, action });

  const cases = [
    ['oneself', () => send(DEMO), 400, '不能添加自己为好友'],
    ['an existing friend', () => send(ZHANGWEI), 400, '对方已经是你的好友'],
    ['an unknown user', () => send(999999), 404, '用户不存在'],
    ['no user at all', () => send(0), 404, '用户不存在'],
    ['an unknown request', () => handle(59999), 404, '好友请求不存在'],
    ['a request sent by oneself', () => handle(50002), 404, '好友请求不存在'],
    ['an unknown action', () => handle(50001, 'maybe'), 400, '未知的处理方式'],
  ];
  for (const [name, call, status, message] of cases) {
    const r = await call();
    assert.equal(r.status, status, name);
    assert.deepEqual([r.json.success, r.json.message], [false, message], name);
  }

  // A request answered once is not answered again, either way.
  assert.equal((await handle(50001, 'reject')).status, 200);
  for (const action of ['accept', 'reject']) {
    const again = await handle(50001, action);
    assert.deepEqual([again.status, again.json.message], [400, '该请求已处理'], action);
  }
  const list = (await demo.call('GET', '/api/friends/requests')).json.data.received;
  assert.equal(list.find((r) => r.id === 50001).status, 'rejected');
});
