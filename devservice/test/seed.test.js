'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { DevService } = require('../lib/service');
const { ServiceClient } = require('../lib/client');

async function history(c, targetId, chatType) {
  const r = await c.call('GET', `/api/messages?targetId=${targetId}&chatType=${chatType}&limit=50`);
  assert.equal(r.json.success, true, r.text);
  return r.json.data.list.map((m) => m.content);
}

test('the seeded chats carry text messages with links beside their media', async (t) => {
  const svc = await DevService.start();
  t.after(() => svc.close());
  const demo = new ServiceClient(svc.baseUrl);
  assert.equal((await demo.login('demo', 'demo123')).status, 200);
  const convs = (await demo.call('GET', '/api/messages/conversations')).json.data.list;
  const project = convs.find((c) => c.targetName === '项目讨论组');

  // A link run on into Chinese text with a full-width comma.
  assert.ok((await history(demo, 10002, 'private'))
    .includes('说明在 https://docs.veltra.example/flow/42看完告诉我，谢谢'));
  // Two links in one message.
  assert.ok((await history(demo, 10003, 'private'))
    .includes('攻略 https://travel.veltra.example/westlake 地图 http://maps.veltra.example/hz?q=xihu'));
  // A link inside round brackets.
  assert.ok((await history(demo, project.targetId, 'group'))
    .includes('接口文档（新版）(https://wiki.veltra.example/api/v2) 有问题找我'));

  // None of them is a chat's newest message: the list's previews stay.
  for (const c of convs) assert.doesNotMatch(c.lastMessage ? c.lastMessage.content : '', /https?:\/\//, c.targetName);
});
