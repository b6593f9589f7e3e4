// SPDX-License-Identifier: MIT
// The page's Screenshot as the PNG file a shot is: the chunks the programs
// write (IHDR, the palette of a graphics picture, pHYs with the pixel
// aspect that shows it at 4:3, IDAT in parts of 8 KiB, IEND), each row
// unfiltered, compressed by the browser's deflate.

const kCrcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes, crc = 0xffffffff) {
  for (let i = 0; i < bytes.length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return crc;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, (crc32(out.subarray(4, 8 + data.length)) ^ 0xffffffff) >>> 0);
  return out;
}

async function deflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// shot: {width, height, palette (whether a palette picture), unitsX,
// unitsY (pHYs), data: 768 palette bytes and the indexes, or RGB}.
export async function encodePng(shot) {
  const {width, height, palette, data} = shot;
  const channels = palette ? 1 : 3;
  const pixels = palette ? data.subarray(768) : data;
  const stride = width * channels;
  const raw = new Uint8Array(height * (stride + 1));
  for (let y = 0; y < height; ++y) raw.set(pixels.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  const header = new Uint8Array(13);
  const h = new DataView(header.buffer);
  h.setUint32(0, width);
  h.setUint32(4, height);
  header[8] = 8;
  header[9] = palette ? 3 : 2;
  const phys = new Uint8Array(9);
  const p = new DataView(phys.buffer);
  p.setUint32(0, shot.unitsX);
  p.setUint32(4, shot.unitsY);
  const parts = [Uint8Array.of(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a), chunk('IHDR', header)];
  if (palette) parts.push(chunk('PLTE', data.subarray(0, 768)));
  parts.push(chunk('pHYs', phys));
  const compressed = await deflate(raw);
  for (let at = 0; at < compressed.length; at += 8192)
    parts.push(chunk('IDAT', compressed.subarray(at, at + 8192)));
  parts.push(chunk('IEND', new Uint8Array(0)));
  return new Blob(parts, {type: 'image/png'});
}

// Saves the shot as a download called name.
export async function savePng(shot, name) {
  const blob = await encodePng(shot);
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
