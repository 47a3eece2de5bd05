'use strict';
// A signed-in user with one joined realtime connection, for the realtime tests.
const assert = require('node:assert/strict');
const { ServiceClient } = require('../../lib/client');
const { RawClient } = require('../../lib/wsclient');

async function online(svc, user, t) {
  const api = new ServiceClient(svc.baseUrl);
  assert.equal((await api.login(user, 'demo123')).status, 200);
  const socket = RawClient.connect(svc.baseUrl, api.token, { deviceId: api.deviceId });
  t.after(() => socket.close());
  await socket.joined();
  return { api, socket, id: api.user.id };
}

module.exports = { online };
