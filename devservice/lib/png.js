'use strict';
// Small truecolour PNG and WAV encoders for the seeded avatars and media.

const zlib = require('node:zlib');

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// pixel(x, y) returns [r, g, b]
function makePng(width, height, pixel) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let o = 0;
  for (let y = 0; y < height; y++) {
    raw[o++] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b] = pixel(x, y);
      raw[o++] = r;
      raw[o++] = g;
      raw[o++] = b;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

function hexRgb(hex) {
  const n = parseInt(hex.replace('#', ''), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function mix(a, b, t) {
  return [0, 1, 2].map((i) => Math.round(a[i] + (b[i] - a[i]) * t));
}

// A diagonal two-colour gradient with a lighter disc: reads as a picture
// without any text drawing.
function avatarPng(fromHex, toHex, size = 96) {
  const a = hexRgb(fromHex);
  const b = hexRgb(toHex);
  const c = size / 2;
  return makePng(size, size, (x, y) => {
    const base = mix(a, b, (x + y) / (2 * size));
    const d = Math.hypot(x - c, y - c * 0.8);
    return d < size * 0.22 ? mix(base, [255, 255, 255], 0.55) : base;
  });
}

function landscapePng(skyHex, groundHex, width = 640, height = 400) {
  const sky = hexRgb(skyHex);
  const ground = hexRgb(groundHex);
  return makePng(width, height, (x, y) => {
    const hill = height * 0.62 + Math.sin(x / 55) * 24;
    if (Math.hypot(x - width * 0.75, y - height * 0.25) < 36) return [255, 214, 102];
    if (y > hill) return mix(ground, [20, 40, 20], (y - hill) / height);
    return mix(sky, [255, 255, 255], y / height);
  });
}

// Mono 16-bit PCM tone, fading out.
function toneWav(seconds = 2, hz = 440, rate = 16000) {
  const samples = Math.floor(seconds * rate);
  const buf = Buffer.alloc(44 + samples * 2);
  buf.write('RIFF', 0, 'ascii');
  buf.writeUInt32LE(36 + samples * 2, 4);
  buf.write('WAVEfmt ', 8, 'ascii');
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write('data', 36, 'ascii');
  buf.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    const v = Math.sin((2 * Math.PI * hz * i) / rate) * (1 - i / samples) * 8000;
    buf.writeInt16LE(Math.round(v), 44 + i * 2);
  }
  return buf;
}

module.exports = { makePng, avatarPng, landscapePng, toneWav, crc32 };
