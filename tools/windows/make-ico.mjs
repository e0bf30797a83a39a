// Packs the program's PNG icons into one Windows icon file (each size kept as its PNG, which
// Windows Vista and later read inside .ico files):
//   node tools/windows/make-ico.mjs OUT.ico a.png b.png ...
import { readFileSync, writeFileSync } from 'node:fs';

const [out, ...inputs] = process.argv.slice(2);
if (!out || inputs.length === 0) {
  console.error('usage: make-ico.mjs OUT.ico PNG...');
  process.exit(2);
}
const images = inputs.map((file) => {
  const png = readFileSync(file);
  if (png.readUInt32BE(0) !== 0x89504e47 || png.toString('latin1', 12, 16) !== 'IHDR') throw new Error(`${file} is not a PNG`);
  const width = png.readUInt32BE(16), height = png.readUInt32BE(20);
  if (width > 256 || height > 256) throw new Error(`${file}: ${width}×${height} is larger than an icon may be`);
  return { png, width, height };
});
const header = Buffer.alloc(6 + 16 * images.length);
header.writeUInt16LE(0, 0);  // reserved
header.writeUInt16LE(1, 2);  // an icon
header.writeUInt16LE(images.length, 4);
let offset = header.length;
images.forEach(({ png, width, height }, i) => {
  const at = 6 + 16 * i;
  header.writeUInt8(width === 256 ? 0 : width, at);  // 0 stands for 256
  header.writeUInt8(height === 256 ? 0 : height, at + 1);
  header.writeUInt8(0, at + 2);  // no palette
  header.writeUInt8(0, at + 3);
  header.writeUInt16LE(1, at + 4);  // planes
  header.writeUInt16LE(32, at + 6);  // bits per pixel
  header.writeUInt32LE(png.length, at + 8);
  header.writeUInt32LE(offset, at + 12);
  offset += png.length;
});
writeFileSync(out, Buffer.concat([header, ...images.map((i) => i.png)]));
