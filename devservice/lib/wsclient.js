'use strict';
// A raw engine.io 4 / socket.io client that behaves like the desktop
// client's realtime channel: WebSocket transport straight away, the token in
// the query, "40" after every open packet, "3" after every ping. It records
// every frame so tests can wait for one.

const WebSocket = require('ws');

class RawClient {
  constructor(url, { headers = {}, answer = true } = {}) {
    this.frames = [];
    this.m_waiters = [];
    this.closed = null;
    this.ws = new WebSocket(url, { headers });
    this.opened = new Promise((resolve, reject) => {
      this.ws.once('open', resolve);
      this.ws.once('error', reject);
      this.ws.once('unexpected-response', (req, res) => reject(new Error(`handshake refused: ${res.statusCode}`)));
    });
    this.opened.catch(() => {});
    this.ws.on('message', (data) => {
      const frame = data.toString('utf8');
      this.frames.push(frame);
      if (answer && frame[0] === '0') this.ws.send('40');
      if (answer && frame[0] === '2') this.ws.send('3');
      this.m_waiters = this.m_waiters.filter((w) => !w.test(frame));
    });
    this.ws.on('close', (code, reason) => {
      this.closed = { code, reason: reason.toString() };
      for (const w of this.m_waiters) w.fail(new Error(`closed while waiting (${code})`));
      this.m_waiters = [];
    });
  }

  static connect(baseUrl, token, { deviceId = 'test-device', headers = {}, answer } = {}) {
    const url = `${baseUrl.replace(/^http/, 'ws')}/socket.io/?EIO=4&transport=websocket&token=${encodeURIComponent(token)}`;
    return new RawClient(url, {
      answer,
      headers: { Authorization: `Bearer ${token}`, 'X-Platform': 'desktop', 'X-Device-Id': deviceId, ...headers },
    });
  }

  // Resolves with the first frame (already received or coming) that passes the test.
  waitFor(test, timeoutMs = 3000) {
    const seen = this.frames.find(test);
    if (seen !== undefined) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('timed out waiting for a frame')), timeoutMs);
      this.m_waiters.push({
        test: (f) => {
          if (!test(f)) return false;
          clearTimeout(timer);
          resolve(f);
          return true;
        },
        fail: (err) => {
          clearTimeout(timer);
          reject(err);
        },
      });
    });
  }

  // The next socket.io event of that name, decoded: resolves with its data.
  async event(name, timeoutMs) {
    const frame = await this.waitFor((f) => f.startsWith('42') && eventName(f) === name, timeoutMs);
    return JSON.parse(frame.slice(frame.indexOf('[')))[1];
  }

  events(name) {
    return this.frames.filter((f) => f.startsWith('42') && eventName(f) === name);
  }

  joined(timeoutMs) {
    return this.waitFor((f) => f.startsWith('40'), timeoutMs);
  }

  close() {
    this.ws.terminate();
  }
}

function eventName(frame) {
  try {
    return JSON.parse(frame.slice(frame.indexOf('[')))[0];
  } catch {
    return null;
  }
}

module.exports = { RawClient };
