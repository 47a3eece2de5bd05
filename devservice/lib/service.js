'use strict';
// One running instance: the HTTP server with the signed REST pipeline, the
// stored files, the realtime channel and the control door, over one store.

const http = require('node:http');
const crypto = require('node:crypto');
const { Router, ok, fail, sendJson, readBody } = require('./router');
const { Store, ServiceError } = require('./store');
const { seedStore, MAIN_ACCOUNT } = require('./seed');
const { TokenStore } = require('./tokens');
const { canonicalBody, verifyRequest, NonceCache } = require('./signing');
const { registerApi } = require('./api');
const { serveFile, readUpload, guessType, extensionOf } = require('./files');
const { Realtime } = require('./realtime');
const { Control } = require('./control');
const { EventStyle } = require('./eventstyle');
const { serveGenerated } = require('./generated');

const REQUEST_LOG_SIZE = 200;
const LOGGED_HEADERS = ['user-agent', 'x-platform', 'x-device-id', 'x-app-version', 'x-app-key', 'x-timestamp',
  'x-nonce', 'x-signature', 'content-type'];

// Secrets in request bodies stay out of the request log the control door shows.
const SECRET_KEYS = new Set(['password', 'code', 'refreshToken']);

function redacted(body) {
  const copy = { ...body };
  for (const key of Object.keys(copy)) if (SECRET_KEYS.has(key)) copy[key] = '(redacted)';
  return copy;
}

function isLoopback(address) {
  return address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1';
}

class DevService {
  constructor(cfg) {
    this.cfg = { ...cfg };
    this.m_startCfg = { ...cfg };
    this.tokens = new TokenStore(this.cfg);
    this.nonces = new NonceCache();
    this.router = new Router();
    registerApi(this.router, this);
    this.control = new Control(this);
    this.resetState();
    this.server = http.createServer((req, res) => {
      this.handle(req, res).catch((err) => {
        this.logError(`unhandled: ${err && err.stack ? err.stack : err}`);
        if (!res.headersSent) sendJson(res, 500, fail('服务器内部错误'));
        else res.destroy();
      });
    });
    // Kept-alive connections stay until the client ends them. Closed after
    // Node's 5 idle seconds, one could meet a request sent at that moment,
    // which the client then reports as a lost connection without resending
    // it (tests that idle about that long failed now and then on a busy machine).
    this.server.keepAliveTimeout = 0;
    this.realtime = new Realtime(this.server, this);
  }

  // Store, counters, faults and codes back to the start; tokens survive.
  resetState() {
    this.store = new Store();
    this.seedIds = seedStore(this.store);
    // The seed gives its records the same ids every run; what comes after
    // them goes on past every id a former run handed out.
    this.store.continueIds(this.tokens.savedIds());
    this.store.onIdsChanged = (next) => this.tokens.saveIds(next);
    this.store.isConnected = (uid) => !!this.realtime && this.realtime.count(uid) > 0;
    this.sms = new Map();
    this.lastSms = null;
    this.faults = [];
    // Requests a fault holds until the control door releases them; a reset lets them go.
    if (this.held) this.release();
    this.held = [];
    this.counts = { total: 0, byPath: {}, byRoute: {} };
    this.eventStyle = new EventStyle();
    this.requestLog = [];
    this.m_requestSeq = 0;
    this.nonces.clear();
  }

  restoreConfig() {
    Object.assign(this.cfg, this.m_startCfg);
  }

  // An instance on a free port with the defaults and the given overrides.
  static async start(overrides = {}) {
    const { DEFAULTS } = require('./config');
    const svc = new DevService({ ...DEFAULTS, quiet: true, ...overrides });
    await svc.listen(0);
    svc.baseUrl = `http://127.0.0.1:${svc.port}`;
    return svc;
  }

  listen(port = this.cfg.port) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, '127.0.0.1', () => {
        this.server.off('error', reject);
        this.port = this.server.address().port;
        resolve(this.port);
      });
    });
  }

  close() {
    this.realtime.closeAll();
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      if (this.server.closeAllConnections) this.server.closeAllConnections();
    });
  }

  log(line) {
    if (!this.cfg.quiet) process.stdout.write(`[devservice] ${line}\n`);
  }

  logAlways(line) {
    process.stdout.write(`[devservice] ${line}\n`);
  }

  logError(line) {
    process.stderr.write(`[devservice] ${line}\n`);
  }

  // ---- SMS codes -------------------------------------------------------------

  issueSmsCode(phone) {
    const code = this.cfg.smsCode === 'random'
      ? String(crypto.randomInt(0, 1000000)).padStart(6, '0') : this.cfg.smsCode;
    const entry = { phone, code, sentAt: Date.now(), expiresAt: Date.now() + this.cfg.smsTtlMs };
    this.sms.set(phone, entry);
    this.lastSms = entry;
    // The local stand-in for the SMS gateway: the code goes to the log.
    this.logAlways(`SMS code for ${phone}: ${code}`);
    return code;
  }

  takeSmsCode(phone, code) {
    const entry = this.sms.get(phone);
    if (!entry || entry.expiresAt <= Date.now()) return false;
    const a = Buffer.from(entry.code);
    const b = Buffer.from(code);
    if (a.length !== b.length || !crypto.timingSafeEqual(a, b)) return false;
    this.sms.delete(phone);
    return true;
  }

  // ---- pushes ----------------------------------------------------------------

  push(userIds, event, payloadOf, options = {}) {
    let reached = 0;
    for (const uid of new Set(userIds)) {
      if (!uid) continue;
      const except = options.exceptDevice && options.exceptDevice.userId === uid ? options.exceptDevice.deviceId : null;
      reached += this.realtime.emitStyled(uid, event, payloadOf(uid), except);
    }
    return reached;
  }

  // Pushes caused by a request reach everyone concerned, the acting user's
  // other devices included, but not the device that made the request.
  pushFrom(ctx, userIds, event, payloadOf) {
    return this.push(userIds, event, payloadOf, { exceptDevice: { userId: ctx.userId, deviceId: ctx.deviceId || null } });
  }

  deliverMessage(ctx, msg) {
    const target = msg.chatType === 'group' ? msg.groupId : msg.receiverId;
    const members = this.store.chatMembers(msg.chatType, msg.senderId, target);
    const payloadOf = (uid) => {
      const peer = msg.chatType === 'group' ? msg.groupId : (uid === msg.senderId ? msg.receiverId : msg.senderId);
      const conv = this.store.conversationFor(uid, msg.chatType, peer);
      return { ...this.store.messageView(msg, uid), conversationId: conv.id };
    };
    if (ctx) this.pushFrom(ctx, members, 'newMessage', payloadOf);
    else this.push(members, 'newMessage', payloadOf);
  }

  forceLogout(userId, { exceptDevice = null, event = 'forceDisconnected', revoke = true, reason = 'forced' } = {}) {
    const payload = { reason, message: reason === 'signed_in_elsewhere' ? '你的账号已在其他设备登录' : '你已被强制下线' };
    const reached = this.realtime.emitStyled(userId, event, payload, exceptDevice);
    let revoked = 0;
    if (revoke) revoked = this.tokens.expire({ userId, refresh: true, exceptDevice });
    this.realtime.disconnectLater(userId, exceptDevice, 500);
    return { reached, revoked };
  }

  // ---- uploads and files -----------------------------------------------------

  async handleUpload(ctx) {
    if (!/^multipart\/form-data/i.test(ctx.req.headers['content-type'] || '')) {
      ctx.req.resume();
      return { status: 400, body: fail('请使用 multipart/form-data 上传') };
    }
    const { file, error } = await readUpload(ctx.req, this.cfg.maxUploadBytes, this.cfg.uploadBytesPerSecond);
    if (error) return { status: error.status, body: fail(error.message) };
    if (!file) return { status: 400, body: fail('缺少文件') };
    ctx.logEntry.body = { fieldName: file.fieldName, fileName: file.fileName, size: file.data.length, contentType: file.contentType };
    if (await this.contentFault(ctx.req, ctx.res, ctx.logEntry, { fileBytes: file.data.length })) return { faulted: true };
    const id = this.store.nextId('file');
    const day = new Date().toISOString().slice(0, 10).replace(/-/g, '');
    const path = `/uploads/${day}/${id}-${crypto.randomBytes(4).toString('hex')}${extensionOf(file.fileName)}`;
    const contentType = /^[a-z]+\/[a-z0-9.+-]+$/i.test(file.contentType) && file.contentType !== 'application/octet-stream'
      ? file.contentType : guessType(file.fileName);
    this.store.putFile(path, { data: file.data, contentType, fileName: file.fileName });
    ctx.logEntry.body = { fieldName: file.fieldName, fileName: file.fileName, size: file.data.length, contentType: file.contentType };
    const host = ctx.req.headers.host || `127.0.0.1:${this.port}`;
    return ok({ url: `http://${host}${path}`, path, fileName: file.fileName, size: file.data.length, contentType }, '上传成功');
  }

  // ---- the pipeline ----------------------------------------------------------

  async handle(req, res) {
    const url = new URL(req.url, 'http://127.0.0.1');
    const path = url.pathname;
    if (path.startsWith('/_control/')) {
      if (!isLoopback(req.socket.remoteAddress)) return sendJson(res, 403, fail('forbidden'));
      return this.control.handle(req, res, url);
    }
    if ((req.method === 'GET' || req.method === 'HEAD') && (path.startsWith('/uploads/') || path.startsWith('/avatars/'))) {
      const entry = this.store.file(decodeURIComponent(path));
      if (!entry) return sendJson(res, 404, fail('文件不存在'));
      return serveFile(req, res, entry);
    }
    if ((req.method === 'GET' || req.method === 'HEAD') && path.startsWith('/gen/')) {
      this.record(req, path);
      return serveGenerated(req, res, url);
    }
    if (!path.startsWith('/api/')) return sendJson(res, 404, fail('接口不存在'));
    return this.handleApi(req, res, url);
  }

  record(req, path) {
    this.counts.total++;
    this.counts.byPath[path] = (this.counts.byPath[path] || 0) + 1;
    const headers = {};
    for (const h of LOGGED_HEADERS) if (req.headers[h] !== undefined) headers[h] = req.headers[h];
    // The bearer token itself is a secret: only its presence is kept.
    headers.authorization = req.headers.authorization ? 'Bearer (redacted)' : undefined;
    const entry = { seq: ++this.m_requestSeq, at: new Date().toISOString(), method: req.method, path, headers };
    this.requestLog.push(entry);
    if (this.requestLog.length > REQUEST_LOG_SIZE) this.requestLog.shift();
    return entry;
  }

  async handleApi(req, res, url) {
    const path = url.pathname;
    const entry = this.record(req, path);
    entry.query = Object.fromEntries(url.searchParams);
    const fault = this.takeFault(req.method, path, null, entry.query);
    const reply = async (status, body) => {
      // A late passing fault holds back the reply of a request already served.
      if (fault && fault.pass && fault.late) await this.holdBack(fault, entry);
      entry.status = status;
      this.log(`${req.method} ${url.pathname}${url.search} -> ${status}`);
      if (!res.destroyed) sendJson(res, status, body);
    };

    if (fault && !fault.pass) return this.applyFault(req, res, fault, entry);
    // A passing fault only holds the request back before it is served as usual.
    if (fault && !fault.late) await this.holdBack(fault, entry);

    const { route, params, methods } = this.router.match(req.method, path);
    if (!route) {
      req.resume();
      return methods.length ? reply(405, fail('请求方法不被支持')) : reply(404, fail('接口不存在'));
    }
    const routeKey = `${req.method} ${route.pattern}`;
    this.counts.byRoute[routeKey] = (this.counts.byRoute[routeKey] || 0) + 1;
    entry.route = routeKey;

    let body = {};
    if (!route.raw) {
      let raw;
      try {
        raw = await readBody(req, this.cfg.maxBodyBytes);
      } catch (err) {
        return reply(err.status || 400, fail(err.status === 413 ? '请求体过大' : '请求读取失败'));
      }
      const text = raw.toString('utf8');
      if (text.trim()) {
        try {
          body = JSON.parse(text);
        } catch {
          return reply(400, fail('请求体不是有效的 JSON'));
        }
        if (body === null || typeof body !== 'object' || Array.isArray(body)) return reply(400, fail('请求体必须是 JSON 对象'));
      }
      entry.body = redacted(body);
      if (await this.contentFault(req, res, entry, { body })) return;
    }

    if (this.cfg.checkSignature) {
      const problem = verifyRequest({
        headers: req.headers, canonical: route.raw ? '' : canonicalBody(body), appKey: this.cfg.appKey,
        signingKey: this.cfg.signingKey, maxSkewMs: this.cfg.maxSkewMs, nonces: this.nonces,
      });
      if (problem) {
        entry.signatureError = problem;
        this.log(`signature rejected on ${path}: ${problem}`);
        if (route.raw) req.resume();
        return reply(403, fail('签名校验失败', 'INVALID_SIGNATURE'));
      }
    }

    const bearer = /^Bearer (.+)$/.exec(req.headers.authorization || '');
    const session = bearer ? this.tokens.check(bearer[1]) : null;
    if (!route.public && (!session || !this.store.user(session.userId))) {
      if (route.raw) req.resume();
      return reply(401, fail(bearer ? '登录已过期，请重新登录' : '请先登录', 401));
    }
    entry.userId = session ? session.userId : 0;

    const ctx = {
      req, res, params, body, logEntry: entry, query: url.searchParams,
      userId: session ? session.userId : 0,
      deviceId: typeof req.headers['x-device-id'] === 'string' ? req.headers['x-device-id'] : '',
    };
    try {
      const result = await route.handler(ctx);
      if (result && result.faulted) return;
      if (result && result.status !== undefined && result.body !== undefined) return reply(result.status, result.body);
      return reply(200, result);
    } catch (err) {
      if (err instanceof ServiceError) return reply(err.status, fail(err.message));
      throw err;
    }
  }

  // ---- injected faults -------------------------------------------------------

  // A fault that looks at the request's content (the upload's file size, the
  // body's client message id) is taken only once that content is read:
  // probe is then { fileBytes } or { body }.
  // query: the request's query parameters; a fault naming some matches only
  // a request that has each of them with that value.
  takeFault(method, path, probe = null, query = {}) {
    const byContent = (f) => f.minFileBytes !== undefined || f.maxFileBytes !== undefined || f.clientId;
    const contentMatches = (f) => {
      if (!probe) return false;
      if (f.minFileBytes !== undefined || f.maxFileBytes !== undefined) {
        if (probe.fileBytes === undefined) return false;
        if (f.minFileBytes !== undefined && probe.fileBytes < f.minFileBytes) return false;
        if (f.maxFileBytes !== undefined && probe.fileBytes > f.maxFileBytes) return false;
      }
      if (f.clientId) {
        const id = probe.body && typeof probe.body.clientMessageId === 'string' ? probe.body.clientMessageId : null;
        if (id === null || !f.clientId.test(id)) return false;
      }
      return true;
    };
    const i = this.faults.findIndex((f) => (!f.method || f.method === method) &&
      (!f.path || f.path === '*' || f.path === path) && (!f.pathPrefix || path.startsWith(f.pathPrefix)) &&
      (!f.query || Object.entries(f.query).every(([k, v]) => query[k] === v)) &&
      (probe ? byContent(f) && contentMatches(f) : !byContent(f)));
    if (i < 0) return null;
    const fault = this.faults[i];
    if (--fault.times <= 0) this.faults.splice(i, 1);
    return fault;
  }

  // Applies a fault matched by the request's content; true when it replied
  // (a passing one only holds the request back).
  async contentFault(req, res, entry, probe) {
    const fault = this.takeFault(req.method, entry.path, probe, entry.query);
    if (!fault) return false;
    if (!fault.pass) {
      this.applyFault(req, res, fault, entry);
      return true;
    }
    await this.holdBack(fault, entry);
    return false;
  }

  // A fault's wait: until the control door releases the request (hold), else delayMs.
  holdBack(fault, entry) {
    if (!fault.hold) return new Promise((resolve) => setTimeout(resolve, fault.delayMs));
    entry.held = true;
    return new Promise((resolve) => this.held.push({ entry, resolve }));
  }

  release() {
    const held = this.held.splice(0);
    for (const h of held) {
      h.entry.held = false;
      h.resolve();
    }
    return held.length;
  }

  applyFault(req, res, fault, entry) {
    req.resume();
    entry.fault = true;
    const send = () => {
      if (fault.drop) {
        entry.status = 0;
        req.socket.destroy();
        return;
      }
      const status = fault.status || 200;
      entry.status = status;
      const text = fault.raw !== undefined ? String(fault.raw).repeat(fault.rawRepeat || 1)
        : JSON.stringify(fault.body !== undefined ? fault.body : fail('模拟故障'));
      res.writeHead(status, {
        'Content-Type': fault.raw !== undefined ? 'text/plain; charset=utf-8' : 'application/json; charset=utf-8',
        'Content-Length': Buffer.byteLength(text),
        ...(fault.headers || {}),
      });
      res.end(text);
    };
    this.log(`fault on ${req.method} ${entry.path}`);
    if (fault.hold || fault.delayMs > 0) this.holdBack(fault, entry).then(send);
    else send();
  }
}

module.exports = { DevService, MAIN_ACCOUNT };
