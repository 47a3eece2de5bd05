'use strict';
// The control door under /_control/: loopback only and never used by the
// client. Tests drive faults, tokens, pushes and resets through it.

const { ok, fail, sendJson, readBody } = require('./router');
const { LIVE_KEYS } = require('./config');
const { Shapes } = require('./shapes');
const { isGroupType, ServiceError } = require('./store');
const { bulkSeed } = require('./bulk');

class Control {
  constructor(svc) {
    this.m_svc = svc;
    svc.shapes = new Shapes();
    this.m_routes = {
      'GET /_control/state': () => this.state(),
      'POST /_control/reset': (b) => this.reset(b),
      'POST /_control/config': (b) => this.config(b),
      // { bytesPerSecond }: uploads are read no faster (0: at full speed) until the next reset.
      'POST /_control/upload-rate': (b) => this.config({ uploadBytesPerSecond: Math.max(0, int(b.bytesPerSecond)) }),
      'GET /_control/faults': () => ok(this.m_svc.faults),
      'POST /_control/fault': (b) => this.addFault(b),
      'DELETE /_control/faults': () => {
        this.m_svc.faults.length = 0;
        return ok();
      },
      'GET /_control/held': () => ok(this.m_svc.held.map((h) => ({ seq: h.entry.seq, method: h.entry.method, path: h.entry.path }))),
      'POST /_control/release': () => ok({ released: this.m_svc.release() }),
      'GET /_control/counts': () => ok(this.m_svc.counts),
      'POST /_control/counts/reset': () => {
        this.m_svc.counts = { total: 0, byPath: {}, byRoute: {} };
        return ok();
      },
      'GET /_control/requests': (b, q) => ok(this.m_svc.requestLog.slice(-Number(q.get('limit') || 50))),
      'POST /_control/tokens/expire': (b) => ok({ expired: this.m_svc.tokens.expire({ userId: int(b.userId), refresh: b.refresh === true }) }),
      'POST /_control/tokens/lifetime': (b) => this.config({ accessTtlMs: b.accessMs, refreshTtlMs: b.refreshMs }),
      'GET /_control/sms': (b, q) => this.sms(q.get('phone')),
      'POST /_control/push': (b) => this.push(b),
      'POST /_control/send-message': (b) => this.sendMessage(b),
      'POST /_control/burst': (b) => this.burst(b),
      'POST /_control/close': (b) => ok({ closed: this.m_svc.realtime.close(int(b.userId), b.mode || 'close', b) }),
      'POST /_control/namespace-disconnect': (b) => ok({ closed: this.m_svc.realtime.close(int(b.userId), 'namespace') }),
      'POST /_control/silence': (b) => ok({ silenced: this.m_svc.realtime.silence(int(b.userId), int(b.ms) || 60000) }),
      'GET /_control/connections': (b, q) => this.connections(int(q.get('userId'))),
      'POST /_control/force-logout': (b) => this.forceLogout(b),
      'POST /_control/presence': (b) => this.presence(b),
      'GET /_control/shape': () => ok(this.m_svc.shapes.describe()),
      'POST /_control/shape': (b) => ok(this.m_svc.shapes.set(b)),
      'POST /_control/verbatim': (b) => ok(this.m_svc.shapes.setVerbatim(b, isGroupType)),
      'POST /_control/bulk-seed': (b) => ok(bulkSeed(this.m_svc, b)),
      'POST /_control/long-chat': (b) => ok(require('./longchat').seedLongChat(this.m_svc, b)),
      'POST /_control/friends': (b) => ok(require('./friends').seedFriends(this.m_svc, b)),
      'POST /_control/group-role': (b) => ok(require('./groups').setGroupRole(this.m_svc, b)),
      'POST /_control/groups': (b) => ok(require('./groups').seedGroups(this.m_svc, b)),
      'POST /_control/as-user': (b) => this.asUser(b),
      'GET /_control/event-style': () => ok(this.m_svc.eventStyle.describe()),
      'POST /_control/event-style': (b) => ok(this.m_svc.eventStyle.set(b)),
      'POST /_control/attachments': (b) => this.attachments(b),
    };
  }

  async handle(req, res, url) {
    const key = `${req.method} ${url.pathname}`;
    const route = this.m_routes[key];
    if (!route) {
      req.resume();
      return sendJson(res, 404, fail(`no control route ${key}; see GET /_control/state`));
    }
    let body = {};
    try {
      const text = (await readBody(req, 4 * 1024 * 1024)).toString('utf8');
      if (text.trim()) body = JSON.parse(text);
    } catch {
      return sendJson(res, 400, fail('control body must be a JSON object'));
    }
    if (body === null || typeof body !== 'object' || Array.isArray(body)) return sendJson(res, 400, fail('control body must be a JSON object'));
    try {
      const result = await route(body, url.searchParams);
      // A route may answer with its own status, as the as-user call does.
      if (result.status !== undefined && result.body !== undefined) return sendJson(res, result.status, result.body);
      sendJson(res, result.success === false ? 400 : 200, result);
    } catch (err) {
      sendJson(res, err.status || 500, fail(err.message));
    }
  }

  state() {
    const svc = this.m_svc;
    const users = [...svc.store.m_users.values()].map((u) => ({
      id: u.id, username: u.username, nickname: u.nickname, phone: u.phone, connections: svc.realtime.count(u.id),
    }));
    const cfg = Object.fromEntries(LIVE_KEYS.map((k) => [k, svc.cfg[k]]));
    return ok({ port: svc.port, users, config: cfg, seed: svc.seedIds, routes: Object.keys(this.m_routes) });
  }

  reset(b) {
    const svc = this.m_svc;
    svc.resetState();
    svc.shapes.clear();
    if (b.config !== false) svc.restoreConfig();
    if (b.tokens === true) {
      svc.tokens.clear();
      svc.realtime.close(0, 'disconnect');
    }
    return ok({ seed: svc.seedIds });
  }

  config(b) {
    const svc = this.m_svc;
    const changed = {};
    for (const key of LIVE_KEYS) {
      if (b[key] === undefined || b[key] === null) continue;
      if (typeof b[key] !== typeof svc.cfg[key]) return fail(`config ${key} must be a ${typeof svc.cfg[key]}`);
      svc.cfg[key] = b[key];
      changed[key] = b[key];
    }
    return ok(changed);
  }

  // { method?, path? | pathPrefix?, query?, status?, body? | raw?, rawRepeat?, headers?, times?, delayMs?, hold?, drop?, pass?,
  //   late?, minFileBytes?, maxFileBytes?, clientIdPattern? }
  // pass: the request is only held back delayMs, then served as usual; with late, it is served at
  // once and its reply held back (a request the service stored while its client gave up waiting).
  // hold: held back until POST release instead of delayMs.
  // rawRepeat: the raw text sent that many times over (a large reply from a short control body).
  // minFileBytes / maxFileBytes: only an upload whose file part has a size in that range (read first).
  // clientIdPattern: only a request whose body's clientMessageId matches that regular expression.
  // query: only a request with each of these query parameters at that value (compared as text).
  addFault(b) {
    if (b.path !== undefined && typeof b.path !== 'string') return fail('path must be a string');
    if (b.query !== undefined && (b.query === null || typeof b.query !== 'object' || Array.isArray(b.query)))
      return fail('query must be an object');
    let clientId = null;
    if (b.clientIdPattern !== undefined) {
      try {
        clientId = new RegExp(String(b.clientIdPattern));
      } catch {
        return fail('clientIdPattern must be a regular expression');
      }
    }
    const fault = {
      method: typeof b.method === 'string' ? b.method.toUpperCase() : '',
      path: b.path || '',
      pathPrefix: typeof b.pathPrefix === 'string' ? b.pathPrefix : '',
      query: b.query ? Object.fromEntries(Object.entries(b.query).map(([k, v]) => [k, String(v)])) : undefined,
      status: int(b.status),
      body: b.body,
      raw: b.raw,
      rawRepeat: Math.max(1, int(b.rawRepeat) || 1),
      headers: b.headers && typeof b.headers === 'object' ? b.headers : undefined,
      times: Math.max(1, int(b.times) || 1),
      delayMs: int(b.delayMs),
      hold: b.hold === true,
      drop: b.drop === true,
      pass: b.pass === true,
      late: b.late === true,
      minFileBytes: b.minFileBytes !== undefined ? int(b.minFileBytes) : undefined,
      maxFileBytes: b.maxFileBytes !== undefined ? int(b.maxFileBytes) : undefined,
      clientIdPattern: clientId ? String(b.clientIdPattern) : undefined,
    };
    Object.defineProperty(fault, 'clientId', { value: clientId, enumerable: false });
    this.m_svc.faults.push(fault);
    return ok(fault);
  }

  sms(phone) {
    const svc = this.m_svc;
    const entry = phone ? svc.sms.get(phone) : svc.lastSms;
    if (!entry) return fail('no SMS code sent');
    return ok({ phone: entry.phone, code: entry.code, sentAt: new Date(entry.sentAt).toISOString() });
  }

  // { userId, event, data } emits a socket.io event; { userId, frame } writes a raw text frame.
  // { ..., styled: true } spells it as the event style says (POST event-style).
  // { ..., repeat: N } emits the event N times in a burst, each data object with
  // its index under "seq" (for ordering and throughput tests).
  push(b) {
    const svc = this.m_svc;
    const userId = int(b.userId);
    if (!userId) return fail('userId is required');
    if (typeof b.frame === 'string') return ok({ reached: svc.realtime.sendFrame(userId, b.frame) });
    if (typeof b.event !== 'string' || !b.event) return fail('event or frame is required');
    const data = b.data === undefined ? {} : b.data;
    // styled: named and keyed as the event style says, as the service's own events are.
    const emit = b.styled === true ? svc.realtime.emitStyled.bind(svc.realtime) : svc.realtime.emitTo.bind(svc.realtime);
    const repeat = int(b.repeat);
    if (repeat > 0) {
      let reached = 0;
      for (let seq = 0; seq < repeat; seq++) reached = emit(userId, b.event, { ...data, seq }, null);
      return ok({ reached, repeat });
    }
    return ok({ reached: emit(userId, b.event, data, null) });
  }

  // Everything in one write, so that it arrives at once:
  // { userId, events: [{ event, data? }, ...], repeat?, styled? } the list,
  // `repeat` times over, each data object with its index in the burst under "seq";
  // { userId, messages: N, fromId, targetId?, chatType?, content? } N texts
  // stored as fromId sent them (to userId, or to the group targetId), content
  // "<content> <k>" for k = 1..N, pushed to userId's connections alone.
  burst(b) {
    const svc = this.m_svc;
    const userId = int(b.userId);
    if (!userId) return fail('userId is required');
    const events = [];
    if (b.messages !== undefined) {
      const n = int(b.messages);
      if (n <= 0 || n > 200000) return fail('messages must be 1..200000');
      const group = isGroupType(b.chatType);
      const targetId = group ? int(b.targetId) : userId;
      const content = typeof b.content === 'string' && b.content ? b.content : '连发消息';
      for (let k = 1; k <= n; k++) {
        const { msg } = svc.store.sendMessage(int(b.fromId), {
          targetId, chatType: group ? 'group' : 'private', content: `${content} ${k}`, messageType: 'text',
          mediaUrl: '', mediaDuration: 0, fileName: '', clientMessageId: '', replyToId: 0, replySnapshot: undefined,
        });
        const conv = svc.store.conversationFor(userId, msg.chatType, group ? msg.groupId : msg.senderId);
        events.push({ event: 'newMessage', data: { ...svc.store.messageView(msg, userId), conversationId: conv.id } });
      }
    } else {
      if (!Array.isArray(b.events) || !b.events.length) return fail('events or messages is required');
      if (b.events.some((e) => !e || typeof e.event !== 'string' || !e.event)) return fail('every event needs a name');
      const repeat = b.repeat === undefined ? 1 : int(b.repeat);
      if (repeat <= 0 || repeat * b.events.length > 200000) return fail('repeat × events must be 1..200000');
      for (let r = 0; r < repeat; r++) {
        for (const e of b.events) {
          const data = e.data === undefined ? {} : e.data;
          events.push({ event: e.event, data: data && typeof data === 'object' && !Array.isArray(data)
            ? { ...data, seq: events.length } : data });
        }
      }
    }
    const style = svc.eventStyle;
    const styled = b.styled === true || b.messages !== undefined;
    const frames = events.map(({ event, data }) => (styled
      ? { event: style.name(event), payload: style.payload(event, data) } : { event, payload: data }));
    return ok({ reached: svc.realtime.sendBurst(userId, frames), sent: frames.length });
  }

  // A message posted as another user, stored and pushed like one sent over REST:
  // { fromId, targetId, chatType?, content?, messageType?, mediaUrl?, mediaDuration?, replyToId? }
  sendMessage(b) {
    const svc = this.m_svc;
    const { msg } = svc.store.sendMessage(int(b.fromId), {
      targetId: int(b.targetId), chatType: b.chatType === 'group' || b.chatType === 'groupchat' ? 'group' : 'private',
      content: typeof b.content === 'string' ? b.content : '', messageType: b.messageType || 'text',
      mediaUrl: b.mediaUrl || '', mediaDuration: int(b.mediaDuration), fileName: b.fileName || '',
      clientMessageId: b.clientMessageId || '', replyToId: int(b.replyToId), replySnapshot: b.replySnapshot,
    });
    svc.deliverMessage(null, msg);
    return ok(svc.store.messageView(msg, msg.senderId));
  }

  // { userId, method, path, body? }: the /api/ call made as that user, with
  // the pushes the call makes; the reply is the call's own status and envelope.
  // The call comes from no device of the user's, so every device hears it.
  async asUser(b) {
    const svc = this.m_svc;
    const userId = int(b.userId);
    if (!svc.store.user(userId)) return fail('unknown user');
    const method = typeof b.method === 'string' ? b.method.toUpperCase() : 'GET';
    if (typeof b.path !== 'string' || !b.path.startsWith('/api/')) return fail('path must start with /api/');
    const url = new URL(b.path, 'http://127.0.0.1');
    const { route, params } = svc.router.match(method, url.pathname);
    if (!route || route.raw || route.public) return fail(`no signed-in route ${method} ${url.pathname}`);
    const body = b.body && typeof b.body === 'object' && !Array.isArray(b.body) ? b.body : {};
    const ctx = { req: null, res: null, params, body, query: url.searchParams, userId, deviceId: '',
      logEntry: { method, path: url.pathname, body } };
    try {
      const result = await route.handler(ctx);
      if (result && result.status !== undefined && result.body !== undefined) return result;
      return { status: 200, body: result };
    } catch (err) {
      if (err instanceof ServiceError) return { status: err.status, body: fail(err.message) };
      throw err;
    }
  }

  // File messages from fromId to targetId (demo by default) whose names and
  // bodies try a downloader: path pieces, hidden and runnable names, a
  // missing file, a trickling body and a large one made while it is sent.
  attachments(b) {
    const svc = this.m_svc;
    const fromId = int(b.fromId) || 10003;
    const targetId = int(b.targetId) || 10001;
    const host = `http://127.0.0.1:${svc.port}`;
    const files = [
      ['a/b:c?.txt', '/gen/a.txt?bytes=64'],
      ['..\\..\\escape.txt', '/gen/b.txt?bytes=64'],
      ['../../etc/passwd', '/gen/c.txt?bytes=64'],
      ['.hidden', '/gen/d?bytes=64'],
      ['run.sh', '/gen/run.sh?bytes=64'],
      ['launcher.desktop', '/gen/x.desktop?bytes=64'],
      ['missing.pdf', '/gen/missing.pdf?status=404'],
      ['slow.bin', '/gen/slow.bin?bytes=65536&chunk=4096&delayMs=200'],
      ['large.bin', `/gen/large.bin?bytes=${int(b.largeBytes) || 50 * 1024 * 1024}`],
    ];
    const sent = [];
    for (const [fileName, path] of files) {
      const { msg } = svc.store.sendMessage(fromId, {
        targetId, chatType: 'private', content: fileName, messageType: 'file', mediaUrl: host + path, mediaDuration: 0,
        fileName, clientMessageId: '', replyToId: 0, replySnapshot: undefined,
      });
      svc.deliverMessage(null, msg);
      sent.push(svc.store.messageView(msg, targetId));
    }
    return ok({ list: sent });
  }

  connections(userId) {
    const rt = this.m_svc.realtime;
    return ok({ userId, count: userId ? rt.count(userId) : rt.sockets(0).length, connections: rt.describe(userId) });
  }

  forceLogout(b) {
    const userId = int(b.userId);
    if (!userId) return fail('userId is required');
    const event = b.event === 'force_disconnect' ? 'force_disconnect' : 'forceDisconnected';
    return ok(this.m_svc.forceLogout(userId, { event, revoke: b.revoke !== false }));
  }

  // { userId, online: true | false | null } overrides presence (null: back to the real one)
  presence(b) {
    const svc = this.m_svc;
    const userId = int(b.userId);
    if (!svc.store.user(userId)) return fail('unknown user');
    svc.store.setPresence(userId, typeof b.online === 'boolean' ? b.online : null);
    svc.realtime.announcePresence(userId);
    return ok({ userId, isOnline: svc.store.isOnline(userId) });
  }
}

function int(v) {
  const n = Number(v);
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

module.exports = { Control };
