#!/usr/bin/env node
'use strict';
// A scripted engine.io-like WebSocket peer for the realtime client's tests.
// It accepts WebSocket handshakes on any path, then does exactly what it is
// told: the frames to send on connect and in answer to client frames, timed
// pings, close handshakes, abrupt TCP closes, refused handshakes, silence.
//
// Behaviour (POST /_control/script, or --script FILE with the same JSON):
//   {
//     "reject": 0,                 HTTP status refusing handshakes (0 = accept)
//     "hold": false,               keep handshakes unanswered until POST release
//     "onConnect": [steps],        run on every new connection
//     "onFrame": {"40": [steps]},  run when a client frame starts with the key
//     "pingEveryMs": 0             send "2" every N ms (0 = never: silence)
//   }
// Steps: {"send": "text"} ("{sid}" becomes the connection's id; with
//        "repeat": N the text N times over, with "fragments": K as one
//        message in K frames), 
//        {"delay": ms}, {"close": code, "reason": "text"}, {"terminate": true},
//        {"pauseReading": true} (reads nothing more from the client, so what it
//        sends piles up in the kernel's buffers and then in its own)
// Control door, loopback only, under /_control/: GET state (connections,
// and the code and reason each ended connection closed with, and how many
// handshakes are held), POST script, POST release (answers the held ones),
// POST send {frame | frames, id?}, POST run {steps, id?}, POST close
// {code?, reason?, id?}, POST terminate {id?}, GET received?id=, GET
// wait?frame=PREFIX&timeoutMs=N or wait?connections=N, POST reset.

const http = require('node:http');
const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');

const OPEN = '0{"sid":"{sid}","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000}';

function defaultBehaviour() {
  return { reject: 0, hold: false, onConnect: [{ send: OPEN }], onFrame: { 40: [{ send: '40{"sid":"{sid}"}' }] }, pingEveryMs: 0 };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

class RawPeer {
  constructor({ quiet = false } = {}) {
    this.m_quiet = quiet;
    this.behaviour = defaultBehaviour();
    this.m_conns = new Map();
    this.m_received = []; // { id, at, frame }
    this.m_closes = []; // { id, code, reason } of ended connections, as the client's close frame gave them
    this.m_held = []; // { req, socket, head } of handshakes not answered yet
    this.m_waiters = new Set();
    this.m_nextId = 1;
    this.m_wss = new WebSocketServer({ noServer: true });
    this.server = http.createServer((req, res) => this.onRequest(req, res));
    this.server.on('upgrade', (req, socket, head) => this.onUpgrade(req, socket, head));
  }

  log(line) {
    if (!this.m_quiet) process.stdout.write(`[rawpeer] ${line}\n`);
  }

  listen(port = 0) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', () => resolve((this.port = this.server.address().port)));
    });
  }

  close() {
    this.dropHeld();
    for (const c of this.m_conns.values()) c.ws.terminate();
    return new Promise((resolve) => {
      this.m_wss.close();
      this.server.close(() => resolve());
      if (this.server.closeAllConnections) this.server.closeAllConnections();
    });
  }

  setBehaviour(b) {
    const next = defaultBehaviour();
    if (Number.isInteger(b.reject)) next.reject = b.reject;
    if (typeof b.hold === 'boolean') next.hold = b.hold;
    if (Array.isArray(b.onConnect)) next.onConnect = b.onConnect;
    if (b.onFrame && typeof b.onFrame === 'object') next.onFrame = b.onFrame;
    if (Number.isInteger(b.pingEveryMs)) next.pingEveryMs = b.pingEveryMs;
    this.behaviour = next;
    return next;
  }

  onUpgrade(req, socket, head) {
    if (this.behaviour.reject) {
      this.log(`refusing handshake with ${this.behaviour.reject}`);
      socket.end(`HTTP/1.1 ${this.behaviour.reject} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
      return;
    }
    if (this.behaviour.hold) {
      this.log(`holding handshake on ${req.url}`);
      this.m_held.push({ req, socket, head });
      this.wake();
      return;
    }
    this.m_wss.handleUpgrade(req, socket, head, (ws) => this.onConnection(ws, req));
  }

  // Answers the held handshakes whose client still waits.
  release() {
    const held = this.m_held.filter((h) => !h.socket.destroyed);
    this.m_held = [];
    for (const { req, socket, head } of held) this.m_wss.handleUpgrade(req, socket, head, (ws) => this.onConnection(ws, req));
    return held.length;
  }

  dropHeld() {
    for (const h of this.m_held) h.socket.destroy();
    this.m_held = [];
  }

  onConnection(ws, req) {
    const id = String(this.m_nextId++);
    const url = new URL(req.url, 'http://127.0.0.1');
    const conn = {
      id, ws, sid: crypto.randomBytes(10).toString('base64url'), path: url.pathname,
      query: Object.fromEntries(url.searchParams), headers: req.headers, connectedAt: Date.now(), timer: null,
    };
    this.m_conns.set(id, conn);
    this.log(`connection ${id} on ${req.url}`);
    ws.on('message', (data) => this.onFrame(conn, data.toString('utf8')));
    ws.on('close', (code, reason) => {
      clearInterval(conn.timer);
      conn.closedWith = code;
      // A connection a reset dropped ends after the reset forgot the closes.
      if (!conn.forgotten) this.m_closes.push({ id, code, reason: reason.toString() });
      this.m_conns.delete(id);
      this.log(`connection ${id} closed (${code})`);
      this.wake();
    });
    ws.on('error', () => {});
    if (this.behaviour.pingEveryMs > 0) {
      conn.timer = setInterval(() => this.sendTo(conn, '2'), this.behaviour.pingEveryMs);
    }
    this.run(conn, this.behaviour.onConnect);
    this.wake();
  }

  onFrame(conn, frame) {
    this.m_received.push({ id: conn.id, at: Date.now(), frame });
    if (this.m_received.length > 1000) this.m_received.shift();
    const keys = Object.keys(this.behaviour.onFrame).sort((a, b) => b.length - a.length);
    const key = keys.find((k) => frame.startsWith(k));
    if (key !== undefined) this.run(conn, this.behaviour.onFrame[key]);
    this.wake();
  }

  sendTo(conn, text, fragments = 1) {
    if (conn.ws.readyState !== conn.ws.OPEN) return;
    const data = Buffer.from(text.replace(/\{sid\}/g, conn.sid), 'utf8');
    const size = Math.ceil(data.length / Math.max(1, fragments));
    if (fragments <= 1 || size === 0) return conn.ws.send(data.toString('utf8'));
    // Cut on bytes: a text message is checked as UTF-8 only once whole.
    for (let at = 0; at < data.length; at += size) {
      conn.ws.send(data.subarray(at, at + size), { binary: false, fin: at + size >= data.length });
    }
  }

  async run(conn, steps) {
    for (const step of steps || []) {
      if (typeof step.send === 'string') {
        const text = Number.isInteger(step.repeat) && step.repeat > 1 ? step.send.repeat(step.repeat) : step.send;
        this.sendTo(conn, text, Number.isInteger(step.fragments) ? step.fragments : 1);
      }
      else if (step.delay > 0) await sleep(step.delay);
      else if (step.close !== undefined) conn.ws.close(step.close || 1000, step.reason || '');
      else if (step.terminate) conn.ws.terminate();
      else if (step.pauseReading) conn.ws.pause();
    }
  }

  targets(id) {
    if (id) return this.m_conns.has(String(id)) ? [this.m_conns.get(String(id))] : [];
    return [...this.m_conns.values()];
  }

  // ---- waiting without sleeping ----------------------------------------------

  wake() {
    for (const w of [...this.m_waiters]) if (w.check()) this.m_waiters.delete(w);
  }

  waitUntil(check, timeoutMs) {
    return new Promise((resolve) => {
      if (check()) return resolve(true);
      const w = {
        check: () => {
          if (!check()) return false;
          clearTimeout(timer);
          resolve(true);
          return true;
        },
      };
      const timer = setTimeout(() => {
        this.m_waiters.delete(w);
        resolve(false);
      }, timeoutMs);
      this.m_waiters.add(w);
    });
  }

  // ---- control door ----------------------------------------------------------

  describe() {
    return [...this.m_conns.values()].map((c) => ({
      id: c.id, path: c.path, query: c.query, headers: c.headers, connectedAt: new Date(c.connectedAt).toISOString(),
    }));
  }

  async control(method, path, body, query) {
    const id = body.id || query.get('id') || '';
    const list = this.targets(id);
    switch (`${method} ${path}`) {
      case 'GET /_control/state':
        return {
          behaviour: this.behaviour, connections: this.describe(), received: this.m_received.length, closes: this.m_closes,
          held: this.m_held.length,
        };
      case 'POST /_control/script':
        return { behaviour: this.setBehaviour(body) };
      case 'POST /_control/release':
        return { released: this.release() };
      case 'POST /_control/send': {
        const frames = Array.isArray(body.frames) ? body.frames : [body.frame];
        for (const c of list) for (const f of frames) if (typeof f === 'string') this.sendTo(c, f);
        return { reached: list.length };
      }
      case 'POST /_control/run':
        await Promise.all(list.map((c) => this.run(c, body.steps)));
        return { reached: list.length };
      case 'POST /_control/close':
        for (const c of list) c.ws.close(body.code || 1000, body.reason || '');
        return { reached: list.length };
      case 'POST /_control/terminate':
        for (const c of list) c.ws.terminate();
        return { reached: list.length };
      case 'GET /_control/received':
        return { frames: this.m_received.filter((r) => !id || r.id === String(id)) };
      case 'GET /_control/wait': {
        const timeoutMs = Number(query.get('timeoutMs') || 5000);
        const prefix = query.get('frame');
        const since = Number(query.get('since') || 0);
        const wanted = Number(query.get('connections') || 0);
        const check = prefix !== null
          ? () => this.m_received.some((r) => r.at >= since && r.frame.startsWith(prefix) && (!id || r.id === String(id)))
          : () => this.m_conns.size >= wanted;
        return { ok: await this.waitUntil(check, timeoutMs) };
      }
      case 'POST /_control/reset':
        this.dropHeld();
        for (const c of this.m_conns.values()) {
          c.forgotten = true;
          c.ws.terminate();
        }
        this.m_received = [];
        this.m_closes = [];
        return { behaviour: this.setBehaviour({}) };
      default:
        return null;
    }
  }

  async onRequest(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const chunks = [];
    for await (const c of req) chunks.push(c);
    let body = {};
    try {
      const text = Buffer.concat(chunks).toString('utf8');
      if (text.trim()) body = JSON.parse(text);
    } catch {
      body = null;
    }
    let status = 200;
    let result = body === null ? null : await this.control(req.method, url.pathname, body, url.searchParams);
    if (body === null) [status, result] = [400, { error: 'body must be JSON' }];
    else if (result === null) [status, result] = [404, { error: `no route ${req.method} ${url.pathname}` }];
    const text = JSON.stringify(result);
    res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  }
}

async function main() {
  const args = process.argv.slice(2);
  let port = 0;
  let quiet = false;
  let script = null;
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--port') port = Number(args[++i]);
    else if (args[i] === '--quiet') quiet = true;
    else if (args[i] === '--script') script = JSON.parse(require('node:fs').readFileSync(args[++i], 'utf8'));
    else {
      process.stderr.write('usage: node rawpeer.js [--port N] [--quiet] [--script FILE.json]\n');
      process.exit(2);
    }
  }
  const peer = new RawPeer({ quiet });
  if (script) peer.setBehaviour(script);
  const actual = await peer.listen(port);
  process.stdout.write(`RAWPEER_LISTENING port=${actual}\n`);
  const stop = () => peer.close().then(() => process.exit(0));
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

if (require.main === module) {
  main().catch((err) => {
    process.stderr.write(`rawpeer failed to start: ${err.message}\n`);
    process.exit(1);
  });
}

module.exports = { RawPeer, OPEN };
