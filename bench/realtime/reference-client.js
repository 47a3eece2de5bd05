#!/usr/bin/env node
'use strict';
// The yardstick of the end-to-end benchmark: a plain JavaScript client (ws,
// one JSON.parse per event frame) in its own process, against a local service
// started here, receiving bursts of 20000 pushed events. Prints events/s per burst.
//   node bench/realtime/reference-client.js
const { spawn } = require('node:child_process');
const path = require('node:path');
const WebSocket = require(path.join(__dirname, '../../devservice/node_modules/ws'));

const BURST = 20000;
const DATA = {
  id: 912345, senderId: 10002, receiverId: 10001, chatType: 'private',
  content: '今天下午三点在二号会议室开会，记得带上季度报表 📊', messageType: 'text', createdAt: '2024-05-01T12:34:56.000Z',
};

async function main() {
  child = spawn('node', [path.join(__dirname, '../../devservice/server.js'), '--port', '0', '--quiet'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const port = await new Promise((resolve) => child.stdout.on('data', (d) => {
    const m = /DEVSERVICE_LISTENING port=(\d+)/.exec(d.toString());
    if (m) resolve(Number(m[1]));
  }));
  const base = `http://127.0.0.1:${port}`;
  const post = (p, body) => fetch(base + p, { method: 'POST', body: JSON.stringify(body), headers: { 'content-type': 'application/json' } }).then((r) => r.json());
  const state = await fetch(`${base}/_control/state`).then((r) => r.json());
  const user = state.data.users[0];
  const signIn = await post('/_control/config', { checkSignature: false }).then(() => post('/api/users/login', { username: 'demo', password: 'demo123' }));
  if (!signIn.success) throw new Error(JSON.stringify(signIn));
  const token = signIn.data.token;
  const me = signIn.data.user.id;
  const ws = new WebSocket(`ws://127.0.0.1:${port}/socket.io/?EIO=4&transport=websocket&token=${encodeURIComponent(token)}`);
  let count = 0;
  let wake = null;
  const joined = new Promise((resolve) => {
    ws.on('message', (d) => {
      const f = d.toString();
      if (f[0] === '0') ws.send('40');
      else if (f[0] === '2') ws.send('3');
      else if (f.startsWith('40')) resolve();
      else if (f.startsWith('42')) {
        JSON.parse(f.slice(f.indexOf('[')));
        count++;
        if (wake) wake();
      }
    });
  });
  const timer = setTimeout(() => { throw new Error('never joined'); }, 5000);
  await joined;
  clearTimeout(timer);
  for (let round = 0; round < 5; round++) {
    const target = count + BURST;
    const t0 = process.hrtime.bigint();
    const done = new Promise((resolve) => (wake = () => count >= target && resolve()));
    await post('/_control/push', { userId: me, event: 'newMessage', data: DATA, repeat: BURST });
    await done;
    const ms = Number(process.hrtime.bigint() - t0) / 1e6;
    console.log(`burst ${round}: ${(BURST / ms).toFixed(1)}k events/s`);
  }
  ws.terminate();
  void user;
}

let child = null;
main()
  .catch((err) => {
    console.error(err);
    process.exitCode = 1;
  })
  .finally(() => {
    if (child) child.kill();
    process.exit();
  });
