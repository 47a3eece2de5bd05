'use strict';
// Attachments made while they are sent, for download tests: any size without
// holding it, a body that trickles, and one that breaks off.
//
//   GET /gen/<any name>?bytes=N&chunk=C&delayMs=D&length=L&cut=K
//   bytes   body size (default 1024); the bytes repeat "0123456789abcdef"
//   chunk   bytes per write (default 64 KiB)
//   delayMs pause between writes (default 0: as fast as the socket takes them)
//   length  Content-Length to declare: "none" sends the body chunked, a number
//           declares that many (a larger one than the body then breaks off)
//   cut     drop the connection after K bytes
//   status  answer with this status and a short text body instead

const PATTERN = Buffer.from('0123456789abcdef');

function param(url, name, fallback) {
  const v = url.searchParams.get(name);
  if (v === null || v === '') return fallback;
  const n = Number(v);
  return Number.isFinite(n) ? Math.max(0, Math.trunc(n)) : fallback;
}

function serveGenerated(req, res, url) {
  const status = param(url, 'status', 200);
  if (status !== 200) {
    res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
    res.end(`status ${status}`);
    return;
  }
  const total = param(url, 'bytes', 1024);
  // Whole turns of the pattern, so that every write starts where the last left off.
  const chunk = Math.ceil(Math.max(1, param(url, 'chunk', 64 * 1024)) / PATTERN.length) * PATTERN.length;
  const delayMs = param(url, 'delayMs', 0);
  const cut = param(url, 'cut', -1);
  const headers = { 'Content-Type': 'application/octet-stream' };
  const length = url.searchParams.get('length');
  if (length !== 'none') headers['Content-Length'] = length !== null && length !== '' ? param(url, 'length', total) : total;
  res.writeHead(200, headers);
  if (req.method === 'HEAD') return res.end();

  // One block reused for every write: the service never holds the body.
  const block = Buffer.alloc(chunk);
  for (let i = 0; i < chunk; i++) block[i] = PATTERN[i % PATTERN.length];
  let sent = 0;
  let stopped = false;
  res.on('close', () => {
    stopped = true;
  });
  const writeMore = () => {
    while (!stopped) {
      if (cut >= 0 && sent >= cut) {
        res.destroy();
        return;
      }
      if (sent >= total) {
        res.end();
        return;
      }
      let n = Math.min(chunk, total - sent);
      if (cut >= 0) n = Math.min(n, cut - sent);
      sent += n;
      const more = res.write(block.subarray(0, n));
      if (delayMs > 0) {
        setTimeout(writeMore, delayMs);
        return;
      }
      if (!more) {
        res.once('drain', writeMore);
        return;
      }
    }
  };
  writeMore();
}

module.exports = { serveGenerated };
