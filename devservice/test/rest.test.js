'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const fs = require('node:fs');
const os = require('node:os');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

async function signedIn(svc, user = 'demo') {
  const c = new ServiceClient(svc.baseUrl);
  const r = await c.login(user, 'demo123');
  assert.equal(r.status, 200, r.text);
  return c;
}

test('starts on a free port and prints the fixture line', async () => {
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', '0', '--quiet']);
  try {
    const line = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        if (out.includes('\n')) resolve(out.split('\n')[0]);
      });
      child.on('exit', (code) => reject(new Error(`exited with ${code}`)));
    });
    assert.match(line, /^DEVSERVICE_LISTENING port=[1-9][0-9]*$/);
  } finally {
    child.kill();
  }
});

test('signature and bearer checks', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);

  const forged = await c.request('GET', '/api/friends', null, { headers: { 'X-Signature': 'f'.repeat(64) } });
  assert.equal(forged.status, 403);
  assert.deepEqual([forged.json.success, forged.json.message], [false, '签名校验失败']);

  // A body changed after signing no longer matches its signature.
  const headers = c.headers('content=hi&targetId=10002');
  const tampered = await fetch(`${svc.baseUrl}/api/messages`, {
    method: 'POST', headers: { ...headers, 'Content-Type': 'application/json' },
    body: JSON.stringify({ targetId: 10002, content: 'bye' }),
  });
  assert.equal(tampered.status, 403);

  const anonymous = new ServiceClient(svc.baseUrl);
  const noToken = await anonymous.request('GET', '/api/friends');
  assert.equal(noToken.status, 401);
  assert.equal(noToken.json.success, false);

  const wrong = await anonymous.request('POST', '/api/users/login', { username: 'demo', password: 'nope' });
  assert.deepEqual([wrong.status, wrong.json.success, wrong.json.message], [400, false, '账号或密码错误']);
});

test('expired token: 401, then refresh, then the repeated request succeeds', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  const oldToken = c.token;

  await c.control('POST', 'tokens/expire', { userId: c.user.id });
  assert.equal((await c.request('GET', '/api/users/profile')).status, 401);
  const retried = await c.call('GET', '/api/users/profile');
  assert.equal(retried.status, 200);
  assert.equal(retried.json.data.username, 'demo');
  assert.notEqual(c.token, oldToken);

  // With the refresh token gone too, the refresh itself is refused.
  await c.control('POST', 'tokens/expire', { userId: c.user.id, refresh: true });
  assert.equal(await c.refresh(), false);

  // A short lifetime set through the control door expires tokens by itself.
  await c.control('POST', 'tokens/lifetime', { accessMs: 1 });
  const brief = await signedIn(svc);
  await new Promise((r) => setTimeout(r, 5));
  assert.equal((await brief.request('GET', '/api/users/profile')).status, 401);
});

test('rotation: a refresh token is good once, switched on by option or control door', async (t) => {
  for (const how of ['option', 'control']) {
    const svc = await DevService.start(how === 'option' ? { rotateRefresh: true } : {});
    t.after(() => svc.close());
    const c = await signedIn(svc);
    if (how === 'control') assert.equal((await c.control('POST', 'config', { rotateRefresh: true })).success, true);
    const first = c.refreshToken;
    assert.equal(await c.refresh(), true, how);
    assert.notEqual(c.refreshToken, first, how);
    // The spent one is refused, its successor works once.
    const spent = await c.request('POST', '/api/auth/refresh', { refreshToken: first });
    assert.deepEqual([spent.status, spent.json.success], [401, false], how);
    assert.equal(await c.refresh(), true, how);
    assert.equal((await c.request('GET', '/api/users/profile')).status, 200, how);
  }
});

test('--state-file: a restarted service knows the tokens it handed out', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devservice-state-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const stateFile = path.join(dir, 'tokens.json');
  const first = await DevService.start({ stateFile, rotateRefresh: true });
  const c = await signedIn(first);
  assert.equal(await c.refresh(), true);
  await first.close();
  assert.equal(fs.statSync(stateFile).mode & 0o777, 0o600);

  const second = await DevService.start({ stateFile, rotateRefresh: true });
  t.after(() => second.close());
  c.baseUrl = second.baseUrl;
  assert.equal((await c.request('GET', '/api/users/profile')).status, 200);
  assert.equal(await c.refresh(), true);
  // Without the file, the same token is unknown.
  const third = await DevService.start({ rotateRefresh: true });
  t.after(() => third.close());
  c.baseUrl = third.baseUrl;
  assert.equal((await c.request('GET', '/api/users/profile')).status, 401);
});

test('--state-file: a restarted service goes on past every id it handed out', async (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devservice-state-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const stateFile = path.join(dir, 'state.json');
  const sendOne = async (svc, text) => {
    const demo = await signedIn(svc);
    const zw = (await demo.call('GET', '/api/friends')).json.data.list.find((f) => f.nickname === '张伟');
    const sent = await demo.call('POST', '/api/messages', { receiverId: zw.friendId, chatType: 'private', content: text });
    assert.equal(sent.json.success, true, JSON.stringify(sent.json));
    return sent.json.data.id;
  };
  const first = await DevService.start({ stateFile });
  const before = await sendOne(first, '重启之前');
  await first.close();
  const second = await DevService.start({ stateFile });
  t.after(() => second.close());
  const after = await sendOne(second, '重启之后');
  assert.ok(after > before, `${after} after ${before}`);
  // Without the file the seed's counters start over.
  const third = await DevService.start();
  t.after(() => third.close());
  assert.equal(await sendOne(third, '没有状态'), before);
});

test('SMS sign-in with the code read through the control door', async (t) => {
  const svc = await DevService.start({ smsCode: 'random' });
  t.after(() => svc.close());
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.request('POST', '/api/users/login/send-code', { phone: '123' })).status, 400);
  assert.equal((await c.request('POST', '/api/users/login/send-code', { phone: '13800000000' })).json.success, true);
  const { code } = (await c.control('GET', 'sms?phone=13800000000')).data;
  assert.match(code, /^[0-9]{6}$/);
  const first = await c.request('POST', '/api/users/login/by-code', { phone: '13800000000', code });
  assert.equal(first.json.success, true);
  assert.ok(first.json.data.token && first.json.data.refreshToken);
  assert.equal(first.json.data.user.phone, '13800000000');
  const again = await c.request('POST', '/api/users/login/by-code', { phone: '13800000000', code });
  assert.equal(again.json.message, '验证码错误或已过期');
});

test('conversations, sending, history, revoke and read state', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await signedIn(svc);
  const zw = await signedIn(svc, 'zhangwei');

  const list = (await demo.call('GET', '/api/messages/conversations')).json.data.list;
  const chat = list.find((c) => c.chatType === 'private' && c.targetId === zw.user.id);
  assert.equal(chat.targetName, '张伟');
  assert.equal(chat.unreadCount, 1);
  assert.equal(list[0].isPinned, true, 'pinned conversations come first');
  assert.ok(list.some((c) => c.chatType === 'group' && c.memberCount === 5));

  const sent = await demo.call('POST', '/api/messages', {
    clientMessageId: '{c1}', targetId: zw.user.id, chatType: 'private', messageType: 'text', content: '回复一下',
    receiverId: zw.user.id, replyToId: 40004, replySnapshot: { senderName: '张伟', content: '[图片]', messageType: 'image' },
  });
  assert.equal(sent.json.success, true);
  const id = sent.json.data.id;
  const again = await demo.call('POST', '/api/messages', { clientMessageId: '{c1}', targetId: zw.user.id, chatType: 'private', content: '回复一下' });
  assert.equal(again.json.data.id, id, 'a repeated client message id is stored once');

  const history = (await zw.call('GET', `/api/messages?targetId=${demo.user.id}&chatType=private&limit=3`)).json.data.list;
  assert.equal(history.length, 3);
  const last = history[2];
  assert.deepEqual([last.id, last.senderId, last.content, last.replyToId, last.replySnapshot.senderName], [id, demo.user.id, '回复一下', 40004, '张伟']);
  assert.ok(history[0].id < history[1].id, 'oldest first');

  assert.equal((await zw.call('DELETE', `/api/messages/${id}/revoke`)).status, 403, 'only the sender revokes');
  assert.equal((await demo.call('DELETE', `/api/messages/${id}/revoke`)).json.success, true);
  const revoked = (await zw.call('GET', `/api/messages?targetId=${demo.user.id}&chatType=private&limit=1`)).json.data.list[0];
  assert.deepEqual([revoked.isRevoked, revoked.status, revoked.content], [true, 'revoked', '']);

  assert.equal((await demo.call('PUT', `/api/messages/conversations/${chat.id}/read`)).json.success, true);
  const after = (await demo.call('GET', '/api/messages/conversations')).json.data.list.find((c) => c.id === chat.id);
  assert.equal(after.unreadCount, 0);
  assert.equal((await zw.call('PUT', `/api/messages/conversations/${chat.id}/pin`, { isPinned: true })).status, 404,
    'a conversation belongs to its owner');
});

test('upload: multipart signed over the empty text, served back', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
  const r = await c.upload('截图 1.png', bytes, 'image/png');
  assert.equal(r.status, 200, r.text);
  assert.equal(r.json.data.fileName, '截图 1.png');
  const got = await fetch(r.json.data.url);
  assert.equal(got.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await got.arrayBuffer()), bytes);

  const part = await fetch(r.json.data.url, { headers: { Range: 'bytes=4-' } });
  assert.equal(part.status, 206);
  assert.deepEqual(Buffer.from(await part.arrayBuffer()), bytes.subarray(4));

  c.token = '';
  assert.equal((await c.upload('a.txt', Buffer.from('x'))).status, 401);
});

test('upload: the control door slows the read to a set rate, until reset', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  const bytes = Buffer.alloc(60 * 1024, 7);
  assert.equal((await c.control('POST', 'upload-rate', { bytesPerSecond: 100 * 1024 })).success, true);
  let began = Date.now();
  const slow = await c.upload('slow.bin', bytes);
  const slowMs = Date.now() - began;
  assert.equal(slow.status, 200, slow.text);
  assert.equal(slow.json.data.size, bytes.length);
  assert.ok(slowMs >= 500, `60 KiB at 100 KiB/s took ${slowMs} ms`);

  await c.control('POST', 'reset', {});
  began = Date.now();
  assert.equal((await c.upload('fast.bin', bytes)).status, 200);
  assert.ok(Date.now() - began < 400);
});

test('control door: faults matched by the upload\'s size and the client message id', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  await c.control('POST', 'fault', { path: '/api/upload', minFileBytes: 200, maxFileBytes: 299, status: 500, body: { success: false, message: '太大' } });
  await c.control('POST', 'fault', { path: '/api/messages', clientIdPattern: '^set\\|.*\\|1\\|', status: 400, body: { success: false, message: '拒绝' } });
  assert.equal((await c.upload('a.bin', Buffer.alloc(100))).status, 200, 'another size passes');
  const refused = await c.upload('b.bin', Buffer.alloc(250));
  assert.deepEqual([refused.status, refused.json.message], [500, '太大']);
  const log = (await c.control('GET', 'requests?limit=5')).data;
  assert.equal(log.filter((r) => r.path === '/api/upload').pop().body.size, 250, 'the refused upload is logged with its size');
  assert.equal((await c.upload('c.bin', Buffer.alloc(250))).status, 200, 'the fault applies once');

  const post = (id) => c.call('POST', '/api/messages', { clientMessageId: id, targetId: 10002, chatType: 'private', receiverId: 10002, messageType: 'text', content: 'x' });
  assert.equal((await post('set|imgset:{a}|0|3|{b}')).status, 200);
  assert.deepEqual([(await post('set|imgset:{a}|1|3|{c}')).status], [400]);
  assert.equal((await post('set|imgset:{a}|1|3|{d}')).status, 200);
  assert.equal((await c.control('GET', 'faults')).data.length, 0);
});

test('control door: a held request waits for its release and is then checked as it stands', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  await c.control('POST', 'fault', { method: 'PUT', pathPrefix: '/api/messages/conversations/', pass: true, hold: true });
  const pin = c.call('PUT', '/api/messages/conversations/30001/pin', { isPinned: true });
  let held = [];
  while (held.length === 0) held = (await c.control('GET', 'held')).data;
  assert.deepEqual(held.map((h) => [h.method, h.path]), [['PUT', '/api/messages/conversations/30001/pin']]);
  // Signed out by the service while it waits: served after the release, it meets the ended token.
  await c.control('POST', 'tokens/expire', { userId: 10001, refresh: true });
  assert.equal((await c.control('POST', 'release')).data.released, 1);
  assert.equal((await pin).status, 401);
  assert.equal((await c.control('GET', 'held')).data.length, 0);

  await c.control('POST', 'fault', { path: '/api/friends', hold: true, status: 500 });
  const refused = c.call('GET', '/api/friends');
  while ((await c.control('GET', 'held')).data.length === 0);
  await c.control('POST', 'reset', {});
  assert.equal((await refused).status, 500, 'a reset lets a held fault answer');
});

test('control door: a late passing fault serves the request at once and holds back its reply', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  await c.control('POST', 'fault', { method: 'POST', path: '/api/messages', pass: true, late: true, hold: true });
  const sent = c.call('POST', '/api/messages', { clientMessageId: '{late}', targetId: 10002, chatType: 'private', messageType: 'text', content: '迟到的回答' });
  let held = [];
  while (held.length === 0) held = (await c.control('GET', 'held')).data;
  const page = await c.call('GET', '/api/messages?targetId=10002&chatType=private&limit=5');
  assert.ok(page.json.data.list.some((m) => m.clientMessageId === '{late}'), 'stored while its reply waits');
  assert.equal((await c.control('POST', 'release')).data.released, 1);
  assert.equal((await sent).status, 200);
});

test('control door: a fault naming query parameters takes only a request that has them', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  assert.equal((await c.control('POST', 'fault', { path: '/api/messages', query: [] })).success, false);
  await c.control('POST', 'fault', { path: '/api/messages', query: { targetId: 10004 }, status: 500, raw: 'down' });
  const other = await c.call('GET', '/api/messages?targetId=10002&chatType=private&limit=20');
  assert.equal(other.status, 200, 'another chat passes by');
  const none = await c.call('GET', '/api/messages?chatType=private&limit=20');
  assert.notEqual(none.status, 500, 'a request without the parameter passes by');
  const named = await c.call('GET', '/api/messages?targetId=10004&chatType=private&limit=20');
  assert.equal(named.status, 500);
  assert.equal((await c.control('GET', 'faults')).data.length, 0);
});

test('control door: one-shot faults and request counts', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await signedIn(svc);
  await c.control('POST', 'fault', { path: '/api/friends', status: 500, body: { success: false, message: '服务维护中' } });
  await c.control('POST', 'fault', { path: '/api/groups', status: 502, raw: '<html>bad gateway</html>' });
  const broken = await c.call('GET', '/api/friends');
  assert.deepEqual([broken.status, broken.json.message], [500, '服务维护中']);
  assert.equal((await c.call('GET', '/api/friends')).status, 200, 'the fault applies once');
  const html = await c.call('GET', '/api/groups');
  assert.deepEqual([html.status, html.json], [502, null]);
  await c.control('POST', 'fault', { path: '/api/groups', raw: 'ab', rawRepeat: 3 });
  assert.equal((await c.call('GET', '/api/groups')).text, 'ababab');
  await c.control('POST', 'fault', { path: '/api/friends', pass: true, delayMs: 150 });
  const began = Date.now();
  const held = await c.call('GET', '/api/friends');
  assert.ok(Date.now() - began >= 140, 'a passing fault holds the request back');
  assert.equal(held.status, 200);
  assert.ok(held.json.data.length > 0 || held.json.data.list.length > 0, 'then the route answers it');

  const counts = (await c.control('GET', 'counts')).data;
  assert.equal(counts.byPath['/api/friends'], 3);
  assert.equal(counts.byRoute['GET /api/friends'], 2, 'faulted requests never reach the route');

  await c.call('POST', '/api/groups', { name: '临时群', description: '', members: [10002], memberIds: [10002], userIds: [10002] });
  await c.control('POST', 'reset', {});
  const groups = (await c.call('GET', '/api/groups')).json.data.list;
  assert.deepEqual(groups.map((g) => g.name), ['项目讨论组', '周末羽毛球'], 'reset returns to the seed, tokens stay');
});
