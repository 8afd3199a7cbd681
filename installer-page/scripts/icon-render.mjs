// Renders the product mark (icons/vorlane-mark.svg) to PNG with librsvg's rsvg-convert and
// packs PNG images into a Windows .ico container.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const ICONS_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../icons');
export const MARK_SVG = path.join(ICONS_DIR, 'vorlane-mark.svg');

export function renderMark(size) {
  return execFileSync('rsvg-convert', ['-w', String(size), '-h', String(size), '-f', 'png', MARK_SVG], {
    maxBuffer: 64 * 1024 * 1024,
  });
}

// An .ico file: a 6-byte header, one 16-byte directory entry per image, then the images.
// Every image here is a PNG, which Windows accepts for all sizes since Vista.
export function packIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0); // reserved
  header.writeUInt16LE(1, 2); // type: icon
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const { size, png } of images) {
    const e = Buffer.alloc(16);
    e.writeUInt8(size >= 256 ? 0 : size, 0); // width, 0 means 256
    e.writeUInt8(size >= 256 ? 0 : size, 1); // height
    e.writeUInt8(0, 2); // palette colours
    e.writeUInt8(0, 3); // reserved
    e.writeUInt16LE(1, 4); // colour planes
    e.writeUInt16LE(32, 6); // bits per pixel
    e.writeUInt32LE(png.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += png.length;
    entries.push(e);
  }
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)]);
}

export const ICO_SIZES = [16, 24, 32, 48, 64, 256];
