'use strict';
// A small signed client of the service, shaped like the desktop client's
// request pipeline. Used by the tests and handy from a Node prompt.

const crypto = require('node:crypto');
const { canonicalBody, signRequest } = require('./signing');
const { DEFAULTS } = require('./config');

// { status, json (null when the body is not JSON), text }
async function reply(res) {
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    json = null;
  }
  return { status: res.status, json, text };
}

class ServiceClient {
  constructor(baseUrl, { appKey = DEFAULTS.appKey, signingKey = DEFAULTS.signingKey, deviceId = crypto.randomUUID() } = {}) {
    this.baseUrl = baseUrl.replace(/\/+$/, '');
    this.appKey = appKey;
    this.signingKey = signingKey;
    this.deviceId = deviceId;
    this.token = '';
    this.refreshToken = '';
    this.user = null;
  }

  headers(canonical, extra = {}) {
    const sig = signRequest({ appKey: this.appKey, signingKey: this.signingKey, canonical });
    const h = {
      'User-Agent': 'VeltraDesktop/1.3 (WinUI3)',
      'X-Platform': 'desktop',
      'X-Device-Id': this.deviceId,
      'X-App-Version': '1.3.4',
      'X-App-Key': this.appKey,
      'X-Timestamp': sig.timestamp,
      'X-Nonce': sig.nonce,
      'X-Signature': sig.signature,
    };
    if (this.token) h.Authorization = `Bearer ${this.token}`;
    return { ...h, ...extra };
  }

  // One signed request; resolves to { status, json, text }.
  async request(method, path, body = null, { headers = {} } = {}) {
    const init = { method, headers: this.headers(canonicalBody(body), headers) };
    if (method !== 'GET' && method !== 'DELETE') {
      init.body = body ? JSON.stringify(body) : '{}';
      init.headers['Content-Type'] = 'application/json; charset=utf-8';
    }
    return reply(await fetch(this.baseUrl + path, init));
  }

  // The client's road: a 401 refreshes once and repeats the request.
  async call(method, path, body = null) {
    const first = await this.request(method, path, body);
    if (first.status !== 401 || !this.refreshToken) return first;
    if (!(await this.refresh())) return first;
    return this.request(method, path, body);
  }

  async refresh() {
    const r = await this.request('POST', '/api/auth/refresh', { refreshToken: this.refreshToken });
    if (!r.json || r.json.success !== true || !r.json.data || !r.json.data.token) return false;
    this.token = r.json.data.token;
    if (r.json.data.refreshToken) this.refreshToken = r.json.data.refreshToken;
    return true;
  }

  async login(username, password) {
    const r = await this.request('POST', '/api/users/login', { username, password });
    if (r.json && r.json.success === true) {
      this.token = r.json.data.token;
      this.refreshToken = r.json.data.refreshToken;
      this.user = r.json.data.user;
    }
    return r;
  }

  async upload(fileName, bytes, contentType = '') {
    const form = new FormData();
    form.append('file', new Blob([bytes], contentType ? { type: contentType } : {}), fileName);
    return reply(await fetch(this.baseUrl + '/api/upload', { method: 'POST', headers: this.headers(''), body: form }));
  }

  // The control door (unsigned, loopback only).
  async control(method, path, body) {
    const init = { method };
    if (body !== undefined) {
      init.body = JSON.stringify(body);
      init.headers = { 'Content-Type': 'application/json' };
    }
    const res = await fetch(`${this.baseUrl}/_control/${path}`, init);
    return res.json();
  }
}

module.exports = { ServiceClient };
