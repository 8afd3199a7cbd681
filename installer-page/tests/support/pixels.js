// Screenshot comparison against committed reference images.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { PNG } from 'pngjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const REFERENCE_DIR = path.resolve(HERE, '../reference');
export const RESULTS_DIR = path.resolve(HERE, '../../test-results');

// Share of pixels whose largest channel difference exceeds `threshold`.
export function pixelDifference(a, b, threshold = 24) {
  if (a.width !== b.width || a.height !== b.height) return 1;
  let differing = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    const d = Math.max(
      Math.abs(a.data[i] - b.data[i]),
      Math.abs(a.data[i + 1] - b.data[i + 1]),
      Math.abs(a.data[i + 2] - b.data[i + 2]),
      Math.abs(a.data[i + 3] - b.data[i + 3]),
    );
    if (d > threshold) differing++;
  }
  return differing / (a.width * a.height);
}

// Saves the screenshot under test-results/ and compares it with the reference image of the
// same name; VL_UPDATE_REFERENCE=1 writes the reference instead.
export function compareWithReference(name, pngBuffer) {
  mkdirSync(RESULTS_DIR, { recursive: true });
  writeFileSync(path.join(RESULTS_DIR, `${name}.png`), pngBuffer);
  const ref = path.join(REFERENCE_DIR, `${name}.png`);
  if (process.env.VL_UPDATE_REFERENCE === '1') {
    mkdirSync(REFERENCE_DIR, { recursive: true });
    writeFileSync(ref, pngBuffer);
  }
  if (!existsSync(ref)) throw new Error(`no reference image ${ref} (VL_UPDATE_REFERENCE=1 writes it)`);
  return pixelDifference(PNG.sync.read(pngBuffer), PNG.sync.read(readFileSync(ref)));
}
