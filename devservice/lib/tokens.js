'use strict';
// Opaque bearer and refresh tokens kept in memory, and in cfg.stateFile when
// one is given, so that a restarted service still knows every sign-in. The
// file keeps the store's id counters too: a restarted service never hands out
// an id its clients already hold.

const crypto = require('node:crypto');
const fs = require('node:fs');

class TokenStore {
  constructor(cfg) {
    this.m_cfg = cfg;
    this.m_access = new Map();
    this.m_refresh = new Map();
    this.m_ids = null;
    this.load();
  }

  load() {
    const file = this.m_cfg.stateFile;
    if (!file || !fs.existsSync(file)) return;
    const state = JSON.parse(fs.readFileSync(file, 'utf8'));
    this.m_access = new Map(state.access || []);
    this.m_refresh = new Map(state.refresh || []);
    this.m_ids = state.ids && typeof state.ids === 'object' ? state.ids : null;
  }

  // The id counters of the last run that used the file, or null.
  savedIds() {
    return this.m_ids;
  }

  saveIds(next) {
    if (!this.m_cfg.stateFile) return;
    this.m_ids = { ...next };
    this.save();
  }

  // Written after every change, before the reply goes out: a service killed
  // at any moment restarts with the tokens its clients were last given.
  save() {
    const file = this.m_cfg.stateFile;
    if (!file) return;
    const text = JSON.stringify({ access: [...this.m_access], refresh: [...this.m_refresh], ids: this.m_ids });
    fs.writeFileSync(`${file}.tmp`, text, { mode: 0o600 });
    fs.renameSync(`${file}.tmp`, file);
  }

  makeToken(prefix) {
    const bytes = crypto.randomBytes(27);
    const body = this.m_cfg.tokenStyle === 'std' ? bytes.toString('base64') + '+/=' : bytes.toString('base64url');
    return prefix + body;
  }

  // Every reconnect of a client refreshes its token, so long runs pile up
  // access tokens: the ones expired for an hour are dropped now and then.
  prune() {
    if (this.m_access.size < 5000) return;
    const cutoff = Date.now() - 3600 * 1000;
    for (const map of [this.m_access, this.m_refresh]) {
      for (const [token, entry] of map) if (entry.expiresAt < cutoff) map.delete(token);
    }
  }

  issue(userId, deviceId) {
    this.prune();
    const now = Date.now();
    const token = this.makeToken('at.');
    const refreshToken = this.makeToken('rt.');
    this.m_access.set(token, { userId, deviceId, expiresAt: now + this.m_cfg.accessTtlMs, refreshToken });
    this.m_refresh.set(refreshToken, { userId, deviceId, expiresAt: now + this.m_cfg.refreshTtlMs });
    this.save();
    return { token, refreshToken, expiresIn: Math.floor(this.m_cfg.accessTtlMs / 1000) };
  }

  // A new access token for a valid refresh token. The refresh token stays,
  // so that parallel refreshes of one client all succeed; with rotateRefresh
  // it is spent instead and a successor is handed out, and a second use of
  // it is refused.
  refresh(refreshToken) {
    const entry = this.m_refresh.get(refreshToken);
    if (!entry || entry.expiresAt <= Date.now()) return null;
    this.prune();
    if (this.m_cfg.rotateRefresh) {
      this.m_refresh.delete(refreshToken);
      refreshToken = this.makeToken('rt.');
      this.m_refresh.set(refreshToken, { ...entry, expiresAt: Date.now() + this.m_cfg.refreshTtlMs });
    }
    const token = this.makeToken('at.');
    this.m_access.set(token, {
      userId: entry.userId, deviceId: entry.deviceId,
      expiresAt: Date.now() + this.m_cfg.accessTtlMs, refreshToken,
    });
    this.save();
    return { userId: entry.userId, token, refreshToken, expiresIn: Math.floor(this.m_cfg.accessTtlMs / 1000) };
  }

  // The session of a valid access token, or null.
  check(token) {
    if (!token) return null;
    const entry = this.m_access.get(token);
    if (!entry) return null;
    if (entry.expiresAt <= Date.now()) return null;
    return entry;
  }

  // Ends access tokens (and refresh tokens when asked) of one user, or of all
  // users when userId is 0; keeps them known, so a test sees "expired".
  expire({ userId = 0, refresh = false, exceptDevice = null } = {}) {
    const now = Date.now();
    let count = 0;
    const apply = (map) => {
      for (const entry of map.values()) {
        if (userId && entry.userId !== userId) continue;
        if (exceptDevice !== null && entry.deviceId === exceptDevice) continue;
        if (entry.expiresAt > now) {
          entry.expiresAt = now;
          count++;
        }
      }
    };
    apply(this.m_access);
    if (refresh) apply(this.m_refresh);
    this.save();
    return count;
  }

  clear() {
    this.m_access.clear();
    this.m_refresh.clear();
    this.save();
  }
}

module.exports = { TokenStore };
