// Writes the committed window and file icons of icons/ from the product mark.
// Run again after changing icons/vorlane-mark.svg: node installer-page/scripts/make-icons.mjs
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { ICONS_DIR, ICO_SIZES, packIco, renderMark } from './icon-render.mjs';

const out = (name, data) => writeFileSync(path.join(ICONS_DIR, name), data);
out('32x32.png', renderMark(32));
out('128x128.png', renderMark(128));
out('icon.png', renderMark(512));
out('icon.ico', packIco(ICO_SIZES.map((size) => ({ size, png: renderMark(size) }))));
console.log('icons written to', ICONS_DIR);
