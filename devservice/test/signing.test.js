'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { canonicalBody, numberText, hmacSha256Hex, signedMessage, verifyRequest, NonceCache } = require('../lib/signing');
const { DEFAULTS } = require('../lib/config');

const APP = DEFAULTS.appKey;
const KEY = DEFAULTS.signingKey;

test('canonical body text', () => {
  const cases = [
    ['mixed types, nested values left out', { b: 2, a: 'x y', c: true, d: null, e: [1], f: { g: 1 } }, 'a=x y&b=2&c=true'],
    ['ordinal key order', { b: '1', A: '1', a: '1', ab: '1' }, 'A=1&a=1&ab=1&b=1'],
    ['no escaping', { k: 'a&b=c' }, 'k=a&b=c'],
    ['only nested values', { o: {}, a: [] }, ''],
    ['empty object', {}, ''],
    ['null body', null, ''],
    ['false and empty string', { f: false, s: '' }, 'f=false&s='],
    ['code units, not code points', { '\u{1F600}': 'e', '\uFFFF': 'f' }, '\u{1F600}=e&\uFFFF=f'],
  ];
  for (const [name, body, expected] of cases) assert.equal(canonicalBody(body), expected, name);
});

test('number text follows the client: integers below 9.2e18, else "%f"', () => {
  const cases = [
    [0, '0'], [-0, '0'], [42, '42'], [-7, '-7'], [3.0, '3'], [1.5, '1.500000'], [-0.5, '-0.500000'],
    [1e19, '10000000000000000000.000000'], [9.2e18, '9200000000000000000.000000'],
    [9007199254740993, '9007199254740992'], [1 / 128, '0.007812'], [3 / 128, '0.023438'], [-1e-7, '-0.000000'],
    [1e21, '1000000000000000000000.000000'],
  ];
  for (const [x, expected] of cases) assert.equal(numberText(x), expected, String(x));
});

test('HMAC matches vectors computed with openssl dgst -sha256 -hmac', () => {
  const vectors = [
    ['0123456789abcdef', 'a=x y&b=2&c=true', '316424df0388e28772e13bab8cf67f908a50549d83d53fed40e52e7087d1912e'],
    ['fedcba9876543210', '', 'd89e10569df7985dc6f95bc84fbdbe7bfaccaa7ff8cfff1235040284c7a3e469'],
    ['0011223344556677', canonicalBody({ targetId: 10002, content: '你好' }), '4699ff16c3fdffe5b92de43225747ecd27374bd21b463f1abf0f81edb7588a17'],
  ];
  for (const [nonce, canonical, expected] of vectors) {
    assert.equal(hmacSha256Hex(KEY, signedMessage(APP, '1700000000000', nonce, canonical)), expected);
  }
});

test('verification accepts the right signature and names what is wrong otherwise', () => {
  const now = 1700000000000;
  const good = {
    'x-app-key': APP, 'x-timestamp': String(now), 'x-nonce': '0123456789abcdef',
    'x-signature': '316424df0388e28772e13bab8cf67f908a50549d83d53fed40e52e7087d1912e',
  };
  const check = (headers, { canonical = 'a=x y&b=2&c=true', at = now, skew = 86400000, nonces = null } = {}) =>
    verifyRequest({ headers, canonical, appKey: APP, signingKey: KEY, maxSkewMs: skew, nonces, now: at });

  assert.equal(check(good), null);
  assert.equal(check({ ...good, 'x-signature': good['x-signature'].replace(/^3/, '4') }), 'signature mismatch');
  assert.equal(check(good, { canonical: 'a=x y&b=3&c=true' }), 'signature mismatch');
  assert.equal(check({ ...good, 'x-app-key': 'other-app' }), 'unknown app key');
  assert.equal(check({ ...good, 'x-nonce': undefined }), 'missing signature headers');
  assert.equal(check(good, { at: now + 86400001 }), 'timestamp outside the accepted window');
  assert.equal(check(good, { at: now + 10 * 86400000, skew: 0 }), null, 'skew 0 turns the window off');

  const nonces = new NonceCache();
  assert.equal(check(good, { nonces, at: Date.now(), skew: 0 }), null);
  assert.equal(check(good, { nonces, at: Date.now(), skew: 0 }), 'nonce replayed');
});
