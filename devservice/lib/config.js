'use strict';
// Settings of one service instance: defaults, environment, command line.

const DEFAULTS = Object.freeze({
  port: 8787,
  quiet: false,
  // Shared with the client's build settings.
  appKey: 'veltra-desktop-win-app',
  signingKey: 'k7-veltra-desktop-sign-2024-a1b2c',
  checkSignature: true,
  // Accepted distance between the request's timestamp and our clock; 0 turns the check off.
  maxSkewMs: 24 * 3600 * 1000,
  accessTtlMs: 2 * 3600 * 1000,
  refreshTtlMs: 30 * 24 * 3600 * 1000,
  // "std" makes tokens of standard base64 (with + / =), to exercise escaping.
  tokenStyle: 'url',
  // A fixed code keeps tests simple; "random" draws six digits per request.
  smsCode: '123456',
  smsTtlMs: 5 * 60 * 1000,
  revokeLimitMs: 2 * 60 * 1000,
  // A sign-in on a new device signs the account out everywhere else.
  singleDevice: false,
  // A refresh token is good for one refresh: the reply carries its successor.
  rotateRefresh: false,
  // Tokens are kept in this file across restarts when set.
  stateFile: '',
  pingIntervalMs: 25000,
  pingTimeoutMs: 20000,
  maxUploadBytes: 64 * 1024 * 1024,
  uploadBytesPerSecond: 0,
  maxBodyBytes: 1024 * 1024,
});

// Settings that the control door may change while the service runs.
const LIVE_KEYS = [
  'checkSignature', 'maxSkewMs', 'accessTtlMs', 'refreshTtlMs', 'tokenStyle', 'smsCode',
  'smsTtlMs', 'revokeLimitMs', 'singleDevice', 'rotateRefresh', 'maxUploadBytes', 'uploadBytesPerSecond', 'maxBodyBytes',
  'quiet',
];

const USAGE = `usage: node server.js [options]
  --port N              port on 127.0.0.1 (0 = any free port; default 8787)
  --quiet               short log: start line, SMS codes and errors only
  --access-ttl-ms N     access token lifetime (default 7200000)
  --refresh-ttl-ms N    refresh token lifetime (default 2592000000)
  --max-skew-ms N       accepted request clock skew, 0 = unchecked (default 86400000)
  --no-signature-check  accept unsigned requests
  --sms-code CODE       SMS code to hand out, or "random" (default 123456)
  --revoke-limit-ms N   how long a message may be revoked (default 120000)
  --single-device       a sign-in on another device signs the account out elsewhere
  --rotate-refresh      a refresh token is good once; each refresh hands out its successor
  --state-file PATH     keep the tokens in this file, so a restart keeps every sign-in
  --token-style url|std token alphabet (std adds + / =)
  --ping-interval-ms N  engine.io ping interval (default 25000)
  --ping-timeout-ms N   engine.io ping timeout (default 20000)
environment: VELTRA_APP_KEY, VELTRA_SIGNING_KEY`;

function intArg(name, text) {
  const n = Number(text);
  if (!Number.isInteger(n) || n < 0) throw new Error(`${name} needs a whole number >= 0, got "${text}"`);
  return n;
}

function parseArgs(argv, env = process.env) {
  const cfg = { ...DEFAULTS };
  if (env.VELTRA_APP_KEY) cfg.appKey = env.VELTRA_APP_KEY;
  if (env.VELTRA_SIGNING_KEY) cfg.signingKey = env.VELTRA_SIGNING_KEY;
  const numeric = {
    '--port': 'port', '--access-ttl-ms': 'accessTtlMs', '--refresh-ttl-ms': 'refreshTtlMs',
    '--max-skew-ms': 'maxSkewMs', '--revoke-limit-ms': 'revokeLimitMs',
    '--ping-interval-ms': 'pingIntervalMs', '--ping-timeout-ms': 'pingTimeoutMs',
  };
  for (let i = 0; i < argv.length; i++) {
    let arg = argv[i];
    let value;
    const eq = arg.indexOf('=');
    if (arg.startsWith('--') && eq > 0) {
      value = arg.slice(eq + 1);
      arg = arg.slice(0, eq);
    }
    const next = () => {
      if (value !== undefined) return value;
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      return argv[++i];
    };
    if (numeric[arg]) cfg[numeric[arg]] = intArg(arg, next());
    else if (arg === '--quiet') cfg.quiet = true;
    else if (arg === '--no-signature-check') cfg.checkSignature = false;
    else if (arg === '--single-device') cfg.singleDevice = true;
    else if (arg === '--rotate-refresh') cfg.rotateRefresh = true;
    else if (arg === '--state-file') cfg.stateFile = next();
    else if (arg === '--sms-code') cfg.smsCode = next();
    else if (arg === '--token-style') cfg.tokenStyle = next() === 'std' ? 'std' : 'url';
    else if (arg === '--help' || arg === '-h') cfg.help = true;
    else throw new Error(`unknown option ${arg}`);
  }
  if (cfg.port > 65535) throw new Error('--port must be below 65536');
  return cfg;
}

module.exports = { DEFAULTS, LIVE_KEYS, USAGE, parseArgs };
