'use strict';
// Request signatures: HMAC-SHA256 over app key, timestamp, nonce and the
// canonical text of the JSON body, joined by line feeds.

const crypto = require('node:crypto');

const INT64_LIMIT = 9.2e18;

// printf("%f") of a double: the exact binary value rounded to six decimals,
// ties to even, never an exponent.
function formatFixed6(x) {
  if (Number.isNaN(x)) return 'nan';
  if (!Number.isFinite(x)) return x < 0 ? '-inf' : 'inf';
  const negative = x < 0 || Object.is(x, -0);
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, Math.abs(x));
  const hi = view.getUint32(0);
  const lo = view.getUint32(4);
  const biased = (hi >>> 20) & 0x7ff;
  let mantissa = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let exponent;
  if (biased === 0) {
    exponent = -1074;
  } else {
    mantissa |= 1n << 52n;
    exponent = biased - 1075;
  }
  let scaled;
  if (exponent >= 0) {
    scaled = (mantissa << BigInt(exponent)) * 1000000n;
  } else {
    const num = mantissa * 1000000n;
    const den = 1n << BigInt(-exponent);
    scaled = num / den;
    const twice = (num % den) * 2n;
    if (twice > den || (twice === den && (scaled & 1n) === 1n)) scaled += 1n;
  }
  const digits = scaled.toString().padStart(7, '0');
  const text = digits.slice(0, -6) + '.' + digits.slice(-6);
  return negative ? '-' + text : text;
}

// Number text shared with the client's JSON readers: whole values below
// 9.2e18 as integers, everything else in the "%f" form.
function numberText(x) {
  if (Number.isFinite(x) && Math.floor(x) === x && Math.abs(x) < INT64_LIMIT) {
    return BigInt(x).toString();
  }
  return formatFixed6(x);
}

// UTF-16 code unit order, as the client sorts; JavaScript's default string
// comparison already is exactly that.
function compareOrdinal(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

function canonicalBody(body) {
  if (body === null || body === undefined || typeof body !== 'object' || Array.isArray(body)) {
    return '';
  }
  const pieces = [];
  for (const key of Object.keys(body).sort(compareOrdinal)) {
    const value = body[key];
    if (typeof value === 'boolean') pieces.push(key + '=' + (value ? 'true' : 'false'));
    else if (typeof value === 'number') pieces.push(key + '=' + numberText(value));
    else if (typeof value === 'string') pieces.push(key + '=' + value);
    // null, arrays and objects take no part in the signature
  }
  return pieces.join('&');
}

function hmacSha256Hex(key, message) {
  return crypto.createHmac('sha256', Buffer.from(key, 'utf8')).update(Buffer.from(message, 'utf8')).digest('hex');
}

function signedMessage(appKey, timestamp, nonce, canonical) {
  return appKey + '\n' + timestamp + '\n' + nonce + '\n' + canonical;
}

function signRequest({ appKey, signingKey, canonical, now = Date.now(), nonce }) {
  const timestamp = String(Math.floor(now));
  const n = nonce || crypto.randomBytes(8).toString('hex');
  return {
    timestamp,
    nonce: n,
    signature: hmacSha256Hex(signingKey, signedMessage(appKey, timestamp, n, canonical)),
  };
}

// Remembers nonces seen inside the accepted time window so that a captured
// request cannot be replayed. Bounded: the oldest entries go first.
class NonceCache {
  constructor(limit = 100000) {
    this.m_limit = limit;
    this.m_seen = new Map();
  }
  // true when the nonce is new (and is now remembered)
  remember(nonce, expiresAt) {
    const now = Date.now();
    const old = this.m_seen.get(nonce);
    if (old !== undefined && old > now) return false;
    this.m_seen.delete(nonce);
    this.m_seen.set(nonce, expiresAt);
    while (this.m_seen.size > this.m_limit) {
      this.m_seen.delete(this.m_seen.keys().next().value);
    }
    return true;
  }
  clear() {
    this.m_seen.clear();
  }
}

function safeEqualHex(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string' || a.length !== b.length) return false;
  return crypto.timingSafeEqual(Buffer.from(a, 'utf8'), Buffer.from(b, 'utf8'));
}

// Checks the four signing headers of a request. Returns null when the
// request is acceptable, else a short reason for the log and the reply.
function verifyRequest({ headers, canonical, appKey, signingKey, maxSkewMs, nonces, now = Date.now() }) {
  const key = headers['x-app-key'];
  const timestamp = headers['x-timestamp'];
  const nonce = headers['x-nonce'];
  const signature = headers['x-signature'];
  if (!key || !timestamp || !nonce || !signature) return 'missing signature headers';
  if (key !== appKey) return 'unknown app key';
  if (!/^[0-9]{1,16}$/.test(timestamp)) return 'malformed timestamp';
  if (!/^[0-9a-f]{64}$/.test(signature)) return 'malformed signature';
  const ts = Number(timestamp);
  if (maxSkewMs > 0 && Math.abs(now - ts) > maxSkewMs) return 'timestamp outside the accepted window';
  const expected = hmacSha256Hex(signingKey, signedMessage(key, timestamp, nonce, canonical));
  if (!safeEqualHex(expected, signature)) return 'signature mismatch';
  if (nonces && !nonces.remember(nonce, now + Math.max(maxSkewMs, 60000) * 2)) return 'nonce replayed';
  return null;
}

module.exports = {
  canonicalBody,
  numberText,
  formatFixed6,
  hmacSha256Hex,
  signedMessage,
  signRequest,
  verifyRequest,
  NonceCache,
};
