'use strict';
// Who may do what in a group, as the service answers it, and the control
// door's group fixtures.
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

const PROJECT = 20001; // owner demo, admin zhangwei, members wangfang, lina, liuyang
const DEMO = 10001, ZHANGWEI = 10002, WANGFANG = 10003, LINA = 10004, CHENJING = 10006;

async function as(svc, user) {
  const c = new ServiceClient(svc.baseUrl);
  assert.equal((await c.login(user, 'demo123')).status, 200);
  return c;
}

// [action, request, expected status for owner (demo), admin (zhangwei), member (wangfang)]
const TABLE = [
  ['switch', ['PUT', `/api/groups/${PROJECT}`, { muteAll: true }], [200, 403, 403]],
  ['description', ['PUT', `/api/groups/${PROJECT}`, { description: '新简介' }], [200, 403, 403]],
  ['announcement', ['PUT', `/api/groups/${PROJECT}`, { announcement: '新公告' }], [200, 200, 403]],
  ['remove a plain member', ['DELETE', `/api/groups/${PROJECT}/members/${LINA}`], [200, 200, 403]],
  // The admin removing the admin removes themselves: refused as that (400).
  ['remove an admin', ['DELETE', `/api/groups/${PROJECT}/members/${ZHANGWEI}`], [200, 400, 403]],
  ['remove the owner', ['DELETE', `/api/groups/${PROJECT}/members/${DEMO}`], [400, 403, 403]],
  ['leave', ['POST', `/api/groups/${PROJECT}/leave`], [400, 200, 200]],
  ['dissolve', ['DELETE', `/api/groups/${PROJECT}`], [200, 403, 403]],
];

test('the role table of a group', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const users = ['demo', 'zhangwei', 'wangfang'];
  for (const [action, [method, path, body], expected] of TABLE) {
    for (let k = 0; k < users.length; k++) {
      const c = await as(svc, users[k]);
      const r = await c.call(method, path, body);
      assert.equal(r.status, expected[k], `${action} as ${users[k]}: ${r.text}`);
      assert.equal(r.json.success, expected[k] === 200, `${action} as ${users[k]}`);
      if (expected[k] !== 200) assert.ok(r.json.message, `${action} as ${users[k]} says why`);
      await c.control('POST', 'reset', {});
    }
  }
});

test('removing oneself is refused for every role; an owner leaves only by dissolving', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  for (const [user, id] of [['demo', DEMO], ['zhangwei', ZHANGWEI], ['wangfang', WANGFANG]]) {
    const c = await as(svc, user);
    const r = await c.call('DELETE', `/api/groups/${PROJECT}/members/${id}`);
    assert.equal(r.status, 400, user);
  }
  const owner = await as(svc, 'demo');
  const leave = await owner.call('POST', `/api/groups/${PROJECT}/leave`);
  assert.deepEqual([leave.status, leave.json.message], [400, '群主不能退出群聊，请先解散群聊']);
  assert.equal((await owner.call('DELETE', `/api/groups/${PROJECT}`)).status, 200);
  assert.equal((await owner.call('GET', `/api/groups/${PROJECT}`)).status, 404);
});

test('a group one is not in answers 403 to everything', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const outsider = await as(svc, 'chenjing');
  const requests = [
    ['GET', `/api/groups/${PROJECT}`], ['GET', `/api/groups/${PROJECT}/members`],
    ['PUT', `/api/groups/${PROJECT}`, { announcement: 'x' }], ['DELETE', `/api/groups/${PROJECT}/members/${LINA}`],
    ['POST', `/api/groups/${PROJECT}/leave`], ['DELETE', `/api/groups/${PROJECT}`],
    ['POST', `/api/groups/${PROJECT}/invite`, { userIds: [CHENJING] }],
  ];
  for (const [method, path, body] of requests) {
    const r = await outsider.call(method, path, body);
    assert.equal(r.status, 403, `${method} ${path}`);
  }
});

test('control door: a role set behind the client, and taken away', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await as(svc, 'zhangwei');
  // Made an admin, wangfang is out of the admin's reach; demoted, back in it.
  assert.equal((await c.control('POST', 'group-role', { groupId: PROJECT, userId: WANGFANG, role: 'admin' })).success, true);
  assert.equal((await c.call('DELETE', `/api/groups/${PROJECT}/members/${WANGFANG}`)).status, 403);
  const demoted = await c.control('POST', 'group-role', { groupId: PROJECT, userId: ZHANGWEI, role: null });
  assert.deepEqual(demoted.data, { groupId: PROJECT, userId: ZHANGWEI, role: 'member' });
  assert.equal((await c.call('PUT', `/api/groups/${PROJECT}`, { announcement: 'x' })).status, 403);
  // An owner demoted keeps the ownership on record but loses its rights.
  await c.control('POST', 'group-role', { groupId: PROJECT, userId: DEMO, role: 'member' });
  const demo = await as(svc, 'demo');
  assert.equal((await demo.call('DELETE', `/api/groups/${PROJECT}`)).status, 403);
  assert.equal((await demo.call('PUT', `/api/groups/${PROJECT}`, { muteAll: true })).status, 403);
  assert.equal((await demo.call('GET', `/api/groups/${PROJECT}`)).json.data.myRole, 'member');
  for (const bad of [{ groupId: 1, userId: DEMO, role: 'admin' }, { groupId: PROJECT, userId: CHENJING, role: 'admin' },
    { groupId: PROJECT, userId: DEMO, role: 'boss' }]) {
    assert.equal((await c.control('POST', 'group-role', bad)).success, false, JSON.stringify(bad));
  }
});

test('control door: generated groups and members', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await as(svc, 'demo');
  const made = await c.control('POST', 'groups', { count: 3, members: 4 });
  assert.equal(made.data.ids.length, 3);
  assert.equal(made.data.memberIds.length, 4);
  const list = (await c.call('GET', '/api/groups')).json.data.list;
  assert.equal(list.length, 5);
  const mine = list.filter((g) => made.data.ids.includes(g.id));
  assert.deepEqual(mine.map((g) => [g.name, g.memberCount, g.myRole]),
    [['生成群聊 1', 5, 'owner'], ['生成群聊 2', 5, 'owner'], ['生成群聊 3', 5, 'owner']]);
  const members = (await c.call('GET', `/api/groups/${made.data.ids[0]}/members`)).json.data.list;
  assert.deepEqual(members.map((m) => m.nickname), ['林晓', '群成员 1', '群成员 2', '群成员 3', '群成员 4']);

  const joined = await c.control('POST', 'groups', { count: 1, members: 2, role: 'admin' });
  const g = (await c.call('GET', `/api/groups/${joined.data.ids[0]}`)).json.data;
  assert.deepEqual([g.myRole, g.ownerId], ['admin', joined.data.memberIds[0]]);
  assert.equal((await c.control('POST', 'groups', { count: -1 })).success, false);
  assert.equal((await c.control('POST', 'groups', { count: 1, members: 0, role: 'member' })).success, false);
});

test('creating a group: a blank name is refused, unknown and repeated member ids are passed over', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const c = await as(svc, 'demo');
  for (const name of ['', '   ']) {
    const r = await c.call('POST', '/api/groups', { name, memberIds: [ZHANGWEI] });
    assert.deepEqual([r.status, r.json.success, r.json.message], [400, false, '群名称不能为空'], JSON.stringify(name));
  }
  const r = await c.call('POST', '/api/groups', {
    name: ' 新群 ', members: [ZHANGWEI, 99999], memberIds: [ZHANGWEI, 99999], userIds: [LINA, ZHANGWEI],
  });
  assert.equal(r.status, 200, r.text);
  const g = r.json.data;
  assert.deepEqual([g.name, g.memberCount, g.myRole, g.groupId], ['新群', 3, 'owner', g.id]);
  assert.ok(g.conversationId > 0);
  const members = (await c.call('GET', `/api/groups/${g.id}/members`)).json.data.list;
  assert.deepEqual(members.map((m) => m.id), [DEMO, ZHANGWEI, LINA]);
});

test('inviting: members only, members already in it passed over, a full group refused whole', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = await as(svc, 'demo');
  const first = await demo.call('POST', `/api/groups/${PROJECT}/invite`, { userIds: [CHENJING, WANGFANG, 99999] });
  assert.equal(first.status, 200, first.text);
  assert.deepEqual(first.json.data, { added: [CHENJING], memberCount: 6 });
  const again = await demo.call('POST', `/api/groups/${PROJECT}/invite`, { userIds: [CHENJING] });
  assert.deepEqual(again.json.data, { added: [], memberCount: 6 });

  const outsider = await as(svc, 'sunyue');
  const refused = await outsider.call('POST', `/api/groups/${PROJECT}/invite`, { userIds: [CHENJING] });
  assert.deepEqual([refused.status, refused.json.success], [403, false]);

  // 499 generated members and demo: the group is full.
  const made = await demo.control('POST', 'groups', { count: 1, members: 499 });
  const full = made.data.ids[0];
  const r = await demo.call('POST', `/api/groups/${full}/invite`, { userIds: [ZHANGWEI] });
  assert.deepEqual([r.status, r.json.success, r.json.message], [400, false, '群成员已满']);
  assert.equal((await demo.call('GET', `/api/groups/${full}`)).json.data.memberCount, 500);
  // Someone already in it asks for nothing, so a full group does not refuse.
  const inside = await demo.call('POST', `/api/groups/${full}/invite`, { userIds: [made.data.memberIds[0]] });
  assert.equal(inside.status, 200, inside.text);

  // 498 members: two more would not fit, so neither joins.
  const roomy = (await demo.control('POST', 'groups', { count: 1, members: 498 })).data.ids[0];
  const two = await demo.call('POST', `/api/groups/${roomy}/invite`, { userIds: [ZHANGWEI, LINA] });
  assert.equal(two.status, 400);
  assert.equal((await demo.call('GET', `/api/groups/${roomy}`)).json.data.memberCount, 499);
});
