'use strict';
// Opaque bearer and refresh tokens kept in memory.

const crypto = require('node:crypto');

class TokenStore {
  constructor(cfg) {
    this.m_cfg = cfg;
    this.m_access = new Map();
    this.m_refresh = new Map();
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
    return { token, refreshToken, expiresIn: Math.floor(this.m_cfg.accessTtlMs / 1000) };
  }

  // A new access token for a valid refresh token; the refresh token stays,
  // so that parallel refreshes of one client all succeed.
  refresh(refreshToken) {
    const entry = this.m_refresh.get(refreshToken);
    if (!entry || entry.expiresAt <= Date.now()) return null;
    this.prune();
    const token = this.makeToken('at.');
    this.m_access.set(token, {
      userId: entry.userId, deviceId: entry.deviceId,
      expiresAt: Date.now() + this.m_cfg.accessTtlMs, refreshToken,
    });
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
    return count;
  }

  clear() {
    this.m_access.clear();
    this.m_refresh.clear();
  }
}

module.exports = { TokenStore };
