'use strict';
// Serving stored files (avatars, seeded media, uploads) and reading uploads.

const busboy = require('busboy');
const { Transform } = require('stream');

const TYPES = {
  '.png': 'image/png', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.gif': 'image/gif', '.webp': 'image/webp',
  '.bmp': 'image/bmp', '.wav': 'audio/wav', '.mp3': 'audio/mpeg', '.m4a': 'audio/mp4', '.aac': 'audio/aac',
  '.mp4': 'video/mp4', '.webm': 'video/webm', '.pdf': 'application/pdf', '.txt': 'text/plain; charset=utf-8',
  '.json': 'application/json', '.zip': 'application/zip',
};

function extensionOf(name) {
  const m = /\.([A-Za-z0-9]{1,8})$/.exec(name || '');
  return m ? '.' + m[1].toLowerCase() : '';
}

function guessType(name) {
  return TYPES[extensionOf(name)] || 'application/octet-stream';
}

// GET/HEAD of a stored file, with a single byte range for media players.
function serveFile(req, res, entry) {
  const data = entry.data;
  const type = entry.contentType || guessType(entry.fileName);
  const headers = { 'Content-Type': type, 'Accept-Ranges': 'bytes', 'Cache-Control': 'public, max-age=3600' };
  let start = 0;
  let end = data.length - 1;
  let status = 200;
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
  if (range && (range[1] || range[2])) {
    if (range[1]) {
      start = Number(range[1]);
      if (range[2]) end = Math.min(end, Number(range[2]));
    } else {
      start = Math.max(0, data.length - Number(range[2]));
    }
    if (start > end || start >= data.length) {
      res.writeHead(416, { 'Content-Range': `bytes */${data.length}` });
      res.end();
      return;
    }
    status = 206;
    headers['Content-Range'] = `bytes ${start}-${end}/${data.length}`;
  }
  headers['Content-Length'] = end - start + 1;
  res.writeHead(status, headers);
  res.end(req.method === 'HEAD' ? undefined : data.subarray(start, end + 1));
}

// Passes the bytes on no faster than bytesPerSecond (a slow uplink), in
// pieces of at most a tenth of a second's worth.
function throttle(bytesPerSecond) {
  const start = Date.now();
  let passed = 0;
  const piece = Math.max(1, Math.floor(bytesPerSecond / 10));
  return new Transform({
    transform(chunk, enc, done) {
      const send = (offset) => {
        if (offset >= chunk.length) return done();
        const part = chunk.subarray(offset, offset + piece);
        passed += part.length;
        const wait = start + (passed / bytesPerSecond) * 1000 - Date.now();
        setTimeout(() => {
          this.push(part);
          send(offset + part.length);
        }, Math.max(0, wait));
      };
      send(0);
    },
  });
}

// Reads the one file part of a multipart form, at most bytesPerSecond when
// that is above 0. Resolves to
// { file: { fieldName, fileName, contentType, data } | null, error: { status, message } | null }.
function readUpload(req, maxBytes, bytesPerSecond = 0) {
  return new Promise((resolve) => {
    let parser;
    try {
      parser = busboy({ headers: req.headers, defParamCharset: 'utf8', limits: { files: 1, fileSize: maxBytes, fields: 20, parts: 30 } });
    } catch {
      resolve({ file: null, error: { status: 400, message: '请使用 multipart/form-data 上传' } });
      return;
    }
    let file = null;
    let error = null;
    parser.on('file', (fieldName, stream, info) => {
      const chunks = [];
      stream.on('data', (c) => chunks.push(c));
      stream.on('limit', () => {
        error = { status: 413, message: '文件过大' };
      });
      stream.on('end', () => {
        file = { fieldName, fileName: info.filename || '', contentType: info.mimeType || '', data: Buffer.concat(chunks) };
      });
    });
    parser.on('error', () => {
      error = error || { status: 400, message: '上传内容格式错误' };
      req.unpipe(parser);
      req.resume();
      resolve({ file: null, error });
    });
    parser.on('close', () => resolve({ file: error ? null : file, error }));
    if (bytesPerSecond > 0) req.pipe(throttle(bytesPerSecond)).pipe(parser);
    else req.pipe(parser);
  });
}

module.exports = { serveFile, readUpload, guessType, extensionOf };
