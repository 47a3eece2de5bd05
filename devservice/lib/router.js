'use strict';
// Method + path routing with :params, and the reply envelope.

class Router {
  constructor() {
    this.m_routes = [];
  }

  // options.public: no bearer token needed; options.raw: the handler reads the body itself
  add(method, pattern, handler, options = {}) {
    const names = [];
    const source = pattern.replace(/:([a-zA-Z]+)/g, (_, name) => {
      names.push(name);
      return '(-?[0-9]+)';
    });
    this.m_routes.push({ method, pattern, regex: new RegExp(`^${source}$`), names, handler, ...options });
  }

  // { route, params } for a match; { methods } when only the method differs
  match(method, path) {
    const methods = [];
    for (const route of this.m_routes) {
      const m = route.regex.exec(path);
      if (!m) continue;
      if (route.method !== method) {
        methods.push(route.method);
        continue;
      }
      const params = {};
      route.names.forEach((name, i) => {
        params[name] = Number(m[i + 1]);
      });
      return { route, params };
    }
    return { methods };
  }
}

function ok(data = null, message = 'ok') {
  return { success: true, data, message };
}

function fail(message, code) {
  const body = { success: false, data: null, message };
  if (code !== undefined) body.code = code;
  return body;
}

function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) {
        reject(Object.assign(new Error('body too large'), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

module.exports = { Router, ok, fail, sendJson, readBody };
