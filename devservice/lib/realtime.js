'use strict';
// The realtime channel: the socket.io server at /socket.io/, signed-in
// connections by user, presence, pushes and the faults the control door asks for.

const { Server } = require('socket.io');

function tokenOf(url, headers) {
  const query = new URL(url, 'http://127.0.0.1').searchParams.get('token');
  if (query) return query;
  const bearer = /^Bearer (.+)$/.exec(headers.authorization || '');
  return bearer ? bearer[1] : '';
}

class Realtime {
  constructor(httpServer, svc) {
    this.m_svc = svc;
    this.m_byUser = new Map(); // userId -> Set(socket)
    this.m_silencedUntil = 0; // all connections
    this.io = new Server(httpServer, {
      path: '/socket.io/',
      serveClient: false,
      pingInterval: svc.cfg.pingIntervalMs,
      pingTimeout: svc.cfg.pingTimeoutMs,
      // An unknown or expired token is refused at the handshake, so that the
      // client sees a failed connect, refreshes and tries again.
      allowRequest: (req, callback) => {
        const session = svc.tokens.check(tokenOf(req.url, req.headers));
        if (session && svc.store.user(session.userId)) callback(null, true);
        else {
          svc.log('realtime handshake refused: invalid token');
          callback('invalid token', false);
        }
      },
    });
    this.io.on('connection', (socket) => this.onConnection(socket));
  }

  onConnection(socket) {
    const svc = this.m_svc;
    const session = svc.tokens.check(tokenOf(socket.request.url, socket.request.headers));
    if (!session) {
      socket.disconnect(true);
      return;
    }
    const userId = session.userId;
    const deviceId = String(socket.request.headers['x-device-id'] || '');
    socket.data = { userId, deviceId, platform: String(socket.request.headers['x-platform'] || ''), connectedAt: Date.now() };
    if (!this.m_byUser.has(userId)) this.m_byUser.set(userId, new Set());
    const set = this.m_byUser.get(userId);
    set.add(socket);
    if (this.m_silencedUntil > Date.now()) this.silenceSocket(socket, this.m_silencedUntil - Date.now());
    svc.log(`realtime: user ${userId} connected (${set.size})`);
    if (set.size === 1) this.announcePresence(userId);
    socket.on('disconnect', (reason) => {
      set.delete(socket);
      svc.log(`realtime: user ${userId} disconnected: ${reason} (${set.size})`);
      if (set.size === 0) {
        this.m_byUser.delete(userId);
        this.announcePresence(userId);
      }
    });
  }

  // Presence goes to everyone who shows this user in a private chat or a friend list.
  announcePresence(userId) {
    const store = this.m_svc.store;
    if (!store.user(userId)) return;
    const online = store.isOnline(userId);
    const audience = new Set(store.m_friends.get(userId)?.keys() || []);
    for (const conv of store.m_convs.values()) {
      if (conv.chatType === 'private' && conv.targetId === userId) audience.add(conv.ownerId);
    }
    audience.delete(userId);
    const event = online ? 'userOnline' : 'userOffline';
    for (const uid of audience) this.emitStyled(uid, event, { userId, isOnline: online }, null);
  }

  count(userId) {
    return this.m_byUser.get(userId)?.size || 0;
  }

  sockets(userId) {
    if (userId) return [...(this.m_byUser.get(userId) || [])];
    return [...this.m_byUser.values()].flatMap((s) => [...s]);
  }

  describe(userId) {
    return this.sockets(userId).map((s) => ({
      id: s.id, userId: s.data.userId, deviceId: s.data.deviceId, platform: s.data.platform,
      transport: s.conn.transport.name, connectedAt: new Date(s.data.connectedAt).toISOString(),
      silenced: (s.data.silencedUntil || 0) > Date.now(),
    }));
  }

  emitTo(userId, event, payload, exceptDevice) {
    let reached = 0;
    for (const s of this.sockets(userId)) {
      if (exceptDevice && s.data.deviceId === exceptDevice) continue;
      s.emit(event, payload);
      reached++;
    }
    return reached;
  }

  // An event the service itself raises, spelt as the control door's style says.
  emitStyled(userId, event, payload, exceptDevice) {
    const style = this.m_svc.eventStyle;
    return this.emitTo(userId, style.name(event), style.payload(event, payload), exceptDevice);
  }

  // A text frame written as it is, for frames socket.io would never send.
  sendFrame(userId, text) {
    let reached = 0;
    for (const s of this.sockets(userId)) {
      const transport = s.conn.transport;
      if (transport.name === 'websocket' && transport.socket) {
        transport.socket.send(text);
        reached++;
      }
    }
    return reached;
  }

  // Socket.io event frames written to every connection of the user in one
  // go: the writes are held back until the last is queued, so they leave in
  // one write and arrive together, as a backlog or a flood does. Returns how
  // many connections they reached.
  sendBurst(userId, events) {
    const frames = events.map(({ event, payload }) => '42' + JSON.stringify([event, payload]));
    let reached = 0;
    for (const s of this.sockets(userId)) {
      const transport = s.conn.transport;
      if (transport.name !== 'websocket' || !transport.socket) continue;
      const tcp = transport.socket._socket;
      tcp.cork();
      for (const frame of frames) transport.socket.send(frame);
      tcp.uncork();
      reached++;
    }
    return reached;
  }

  // mode: "close" (WebSocket close handshake), "terminate" (TCP dropped),
  // "disconnect" (socket.io "41", then close), "namespace" ("41" only; the
  // engine.io connection stays open)
  close(userId, mode = 'close', { code = 1000, reason = '' } = {}) {
    const list = this.sockets(userId);
    for (const s of list) {
      const ws = s.conn.transport.name === 'websocket' ? s.conn.transport.socket : null;
      if (mode === 'namespace') s.disconnect(false);
      else if (mode === 'disconnect') s.disconnect(true);
      else if (mode === 'terminate' && ws) ws.terminate();
      else if (mode === 'close' && ws && (code !== 1000 || reason)) ws.close(code, reason);
      else s.conn.close();
    }
    return list.length;
  }

  disconnectLater(userId, exceptDevice, delayMs) {
    const list = this.sockets(userId).filter((s) => !exceptDevice || s.data.deviceId !== exceptDevice);
    if (!list.length) return;
    setTimeout(() => {
      for (const s of list) if (s.connected) s.disconnect(true);
    }, delayMs).unref();
  }

  // Stops every frame to the connection (pings included) and its heartbeat
  // check, so the connection stays open but silent: the client's own
  // watchdog has to notice. Frames held meanwhile go out afterwards.
  silenceSocket(socket, ms) {
    const conn = socket.conn;
    const until = Date.now() + ms;
    socket.data.silencedUntil = until;
    if (!conn.m_realFlush) {
      conn.m_realFlush = conn.flush.bind(conn);
      conn.flush = () => {
        if ((socket.data.silencedUntil || 0) > Date.now()) return;
        conn.m_realFlush();
      };
    }
    clearTimeout(conn.pingIntervalTimer);
    clearTimeout(conn.pingTimeoutTimer);
    conn.pingTimeoutTimer = null;
    clearTimeout(socket.data.silenceTimer);
    socket.data.silenceTimer = setTimeout(() => {
      if (conn.readyState !== 'open') return;
      socket.data.silencedUntil = 0;
      conn.flush();
      conn.schedulePing();
    }, ms);
    socket.data.silenceTimer.unref();
  }

  silence(userId, ms) {
    if (!userId) this.m_silencedUntil = Date.now() + ms;
    const list = this.sockets(userId);
    for (const s of list) this.silenceSocket(s, ms);
    return list.length;
  }

  closeAll() {
    for (const s of this.sockets(0)) {
      clearTimeout(s.data.silenceTimer);
      s.disconnect(true);
    }
    this.io.close();
  }
}

module.exports = { Realtime };
