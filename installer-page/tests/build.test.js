// The build's own output and inputs: the document, the font faces, the icons.
import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import { DIST } from './support/browser.js';

const PAGE = path.resolve(import.meta.dirname, '..');
const ICONS = path.resolve(PAGE, '../icons');

describe('the built document', () => {
  const html = readFileSync(path.join(DIST, 'installer.html'), 'utf8');

  it('is dark from its first paint and has no inline script', () => {
    expect(html).toMatch(/<html lang="zh-CN" class="dark" style="background:#0A0A0B">/);
    expect(html).toMatch(/<body style="background:#0A0A0B;color:#F2F2F0;margin:0">\s*<div id="root"><\/div>\s*<\/body>/);
    expect(html).not.toMatch(/<script(?![^>]*\ssrc=)[^>]*>/);
  });

  it('orders its head: character set, viewport, title, script module, preloads, stylesheet', () => {
    const head = html.match(/<head>([\s\S]*)<\/head>/)[1];
    const tags = [...head.matchAll(/<(meta|title|script|link)\b([^>]*)>/g)].map(([, tag, attrs]) => {
      if (tag === 'meta') return attrs.includes('charset="UTF-8"') ? 'charset' : attrs.match(/content="([^"]*)"/)[1];
      if (tag === 'title') return 'title';
      if (tag === 'script') return /type="module" crossorigin src="\/assets\/installer-[\w-]+\.js"/.test(attrs) ? 'module' : attrs;
      if (/rel="modulepreload" crossorigin href="\/assets\/[\w-]+\.js"/.test(attrs)) return 'preload';
      return /rel="stylesheet" crossorigin href="\/assets\/installer-[\w-]+\.css"/.test(attrs) ? 'stylesheet' : attrs;
    });
    expect(tags.filter((t) => t !== 'preload')).toEqual([
      'charset',
      'width=device-width, initial-scale=1.0',
      'title',
      'module',
      'stylesheet',
    ]);
    expect(tags.lastIndexOf('preload')).toBeLessThan(tags.indexOf('stylesheet'));
    expect(head).toContain('<title>Vorlane 安装程序</title>');
  });

  it('refers only to files that the build holds, all under /assets/ or the icon', () => {
    const files = new Set(readdirSync(path.join(DIST, 'assets')).map((f) => `/assets/${f}`));
    const css = [...files].filter((f) => f.endsWith('.css')).map((f) => readFileSync(path.join(DIST, f), 'utf8')).join('');
    const refs = [...html.matchAll(/(?:src|href)="([^"]+)"/g), ...css.matchAll(/url\(([^)]+)\)/g)].map((m) => m[1].replace(/^"|"$/g, ''));
    expect(refs.length).toBeGreaterThan(0);
    for (const ref of refs) expect(files.has(ref) || ref === '/app-icon.png', ref).toBe(true);
    const icon = PNG.sync.read(readFileSync(path.join(DIST, 'app-icon.png')));
    expect([icon.width, icon.height]).toEqual([512, 512]);
    expect(icon.data[3]).toBe(0); // transparent corner
  });
});

describe('font faces', () => {
  function prepare(fontFiles) {
    const dir = mkdtempSync(path.join(tmpdir(), 'vl-fonts-'));
    const fonts = path.join(dir, 'fonts');
    const gen = path.join(dir, 'gen');
    execFileSync('mkdir', ['-p', fonts]);
    for (const f of fontFiles) writeFileSync(path.join(fonts, f), `font ${f}`);
    execFileSync('node', [path.join(PAGE, 'scripts/prepare-assets.mjs')], {
      env: { ...process.env, VL_PAGE_FONTS: fonts, VL_PAGE_GENERATED: gen },
      stdio: 'pipe',
    });
    const css = readFileSync(path.join(gen, 'fonts.css'), 'utf8');
    const faces = [...css.matchAll(/@font-face \{([\s\S]*?)\}/g)].map(([, body]) => ({
      family: body.match(/font-family: "([^"]+)"/)[1],
      weight: body.match(/font-weight: ([^;]+);/)[1],
      display: body.match(/font-display: ([^;]+);/)[1],
      src: body.match(/src: ([^;]+);/)[1],
      range: body.match(/unicode-range: ([^;]+);/)?.[1] ?? null,
    }));
    return { faces, files: readdirSync(path.join(gen, 'fonts')).sort(), gen };
  }

  const PRODUCT = [
    'HarmonyOS_Sans_SC_Regular.ttf', 'HarmonyOS_Sans_SC_Medium.ttf', 'HarmonyOS_Sans_SC_Bold.ttf',
    'HarmonyOS_Sans_Regular.ttf', 'HarmonyOS_Sans_Medium.ttf', 'HarmonyOS_Sans_Bold.ttf',
    'JetBrainsMono-Variable.ttf',
  ];
  const LATIN = 'U+0-24F, U+2000-206F, U+20AC, U+2122';
  const src = (locals, file) =>
    [...locals.map((n) => `local("${n}")`), `url("./fonts/${file}") format("truetype")`].join(', ');

  it('uses the product fonts under their own names, local copies first', () => {
    const { faces, files } = prepare(PRODUCT);
    expect(files).toEqual([...PRODUCT].sort());
    expect(faces).toEqual([
      { family: 'VL Sans', weight: '400', display: 'swap', range: null, src: src(['HarmonyOS Sans SC', 'HarmonyOS_Sans_SC_Regular'], PRODUCT[0]) },
      { family: 'VL Sans', weight: '500', display: 'swap', range: null, src: src(['HarmonyOS Sans SC Medium', 'HarmonyOS_Sans_SC_Medium'], PRODUCT[1]) },
      { family: 'VL Sans', weight: '600 700', display: 'swap', range: null, src: src(['HarmonyOS Sans SC Bold', 'HarmonyOS_Sans_SC_Bold'], PRODUCT[2]) },
      { family: 'VL Latin', weight: '400', display: 'swap', range: LATIN, src: src(['HarmonyOS Sans', 'HarmonyOS_Sans_Regular'], PRODUCT[3]) },
      { family: 'VL Latin', weight: '500', display: 'swap', range: LATIN, src: src(['HarmonyOS Sans Medium', 'HarmonyOS_Sans_Medium'], PRODUCT[4]) },
      { family: 'VL Latin', weight: '600 700', display: 'swap', range: LATIN, src: src(['HarmonyOS Sans Bold', 'HarmonyOS_Sans_Bold'], PRODUCT[5]) },
      { family: 'VL Mono', weight: '100 800', display: 'swap', range: null, src: src([], PRODUCT[6]) },
    ]);
  });

  it.each([
    ['no product fonts', []],
    ['an incomplete family', ['HarmonyOS_Sans_SC_Regular.ttf', 'HarmonyOS_Sans_Regular.ttf']],
  ])('falls back to the system fonts for text and the mono stand-in with %s', (_n, given) => {
    // No text face at all: a single-weight stand-in would be emboldened for semibold text.
    const { faces, files, gen } = prepare(given);
    expect(files).toEqual(['JetBrainsMono-Medium.ttf', 'JetBrainsMono-Regular.ttf']);
    expect(faces.map((f) => [f.family, f.weight])).toEqual([['VL Mono', '100 450'], ['VL Mono', '451 800']]);
    expect(faces[0].src).toBe(src([], 'JetBrainsMono-Regular.ttf'));
    expect(existsSync(path.join(gen, 'public/app-icon.png'))).toBe(true);
  });
});

describe('icons', () => {
  it.each([
    ['32x32.png', 32],
    ['128x128.png', 128],
    ['icon.png', 512],
  ])('%s is %i px square with alpha', (name, size) => {
    const png = PNG.sync.read(readFileSync(path.join(ICONS, name)));
    expect([png.width, png.height]).toEqual([size, size]);
    expect(png.data[3]).toBe(0);
  });

  it('icon.ico holds PNG images of 16, 24, 32, 48, 64 and 256 px', () => {
    const ico = readFileSync(path.join(ICONS, 'icon.ico'));
    expect([ico.readUInt16LE(0), ico.readUInt16LE(2)]).toEqual([0, 1]);
    const count = ico.readUInt16LE(4);
    const sizes = [];
    for (let i = 0; i < count; i++) {
      const e = 6 + 16 * i;
      const [len, offset] = [ico.readUInt32LE(e + 8), ico.readUInt32LE(e + 12)];
      const png = PNG.sync.read(ico.subarray(offset, offset + len));
      expect(ico.readUInt8(e) || 256).toBe(png.width);
      sizes.push(png.width);
    }
    expect(sizes).toEqual([16, 24, 32, 48, 64, 256]);
  });
});
