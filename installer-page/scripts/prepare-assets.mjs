// Prepares the data the page build takes from outside its sources:
//  - the font faces: the product's fonts when they are placed in installer-page/fonts/;
//    otherwise Chinese and Latin text fall through the font stacks to the system's fonts,
//    and the monospaced face is an open-licensed stand-in from Debian's font packages
//    (copied, never committed);
//  - the product icon /app-icon.png, rendered from icons/vorlane-mark.svg.
// Everything goes to installer-page/.generated/ (ignored by git).
import { copyFileSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { renderMark } from './icon-render.mjs';

const PAGE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
// Both folders can be moved for the build's own tests.
const FONTS = process.env.VL_PAGE_FONTS ?? path.join(PAGE, 'fonts');
const GEN = process.env.VL_PAGE_GENERATED ?? path.join(PAGE, '.generated');
const GEN_FONTS = path.join(GEN, 'fonts');
const GEN_PUBLIC = path.join(GEN, 'public');

const STAND_IN = {
  monoRegular: '/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf',
  monoMedium: '/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Medium.ttf',
};

const LATIN_RANGE = 'U+0-24F, U+2000-206F, U+20AC, U+2122';

// The product's faces: family, weight, local names tried first, file in fonts/, characters.
const FAMILIES = {
  sans: [
    { family: 'VL Sans', weight: '400', locals: ['HarmonyOS Sans SC', 'HarmonyOS_Sans_SC_Regular'], file: 'HarmonyOS_Sans_SC_Regular.ttf' },
    { family: 'VL Sans', weight: '500', locals: ['HarmonyOS Sans SC Medium', 'HarmonyOS_Sans_SC_Medium'], file: 'HarmonyOS_Sans_SC_Medium.ttf' },
    { family: 'VL Sans', weight: '600 700', locals: ['HarmonyOS Sans SC Bold', 'HarmonyOS_Sans_SC_Bold'], file: 'HarmonyOS_Sans_SC_Bold.ttf' },
  ],
  latin: [
    { family: 'VL Latin', weight: '400', locals: ['HarmonyOS Sans', 'HarmonyOS_Sans_Regular'], file: 'HarmonyOS_Sans_Regular.ttf', range: LATIN_RANGE },
    { family: 'VL Latin', weight: '500', locals: ['HarmonyOS Sans Medium', 'HarmonyOS_Sans_Medium'], file: 'HarmonyOS_Sans_Medium.ttf', range: LATIN_RANGE },
    { family: 'VL Latin', weight: '600 700', locals: ['HarmonyOS Sans Bold', 'HarmonyOS_Sans_Bold'], file: 'HarmonyOS_Sans_Bold.ttf', range: LATIN_RANGE },
  ],
  mono: [{ family: 'VL Mono', weight: '100 800', locals: [], file: 'JetBrainsMono-Variable.ttf' }],
};

function face({ family, weight, locals, url, range }) {
  const src = [...locals.map((n) => `local("${n}")`), `url("${url}") format("truetype")`].join(', ');
  return [
    '@font-face {',
    `  font-family: "${family}";`,
    '  font-style: normal;',
    `  font-weight: ${weight};`,
    '  font-display: swap;',
    `  src: ${src};`,
    ...(range ? [`  unicode-range: ${range};`] : []),
    '}',
  ].join('\n');
}

function copyStandIn(source, name) {
  if (!existsSync(source)) {
    throw new Error(`stand-in font ${source} is missing: install its Debian package (scripts/setup does)`);
  }
  copyFileSync(source, path.join(GEN_FONTS, name));
  return `./fonts/${name}`;
}

function productUrl(file) {
  copyFileSync(path.join(FONTS, file), path.join(GEN_FONTS, file));
  return `./fonts/${file}`;
}

const report = [];
function familyFaces(key) {
  const faces = FAMILIES[key];
  const present = faces.filter((f) => existsSync(path.join(FONTS, f.file)));
  if (present.length === faces.length) {
    report.push(`${faces[0].family}: product fonts`);
    return faces.map((f) => face({ ...f, url: productUrl(f.file) }));
  }
  if (present.length > 0) {
    console.warn(`prepare-assets: ${faces[0].family} is incomplete in fonts/ (${present.map((f) => f.file).join(', ')}); using stand-ins`);
  }
  switch (key) {
    case 'sans':
    case 'latin':
      // No stand-in: the text stack goes on to the product's family installed on the system,
      // then to the system's own fonts (Microsoft YaHei UI on Windows, whose weights are
      // real; on Linux a CJK family with real weights, such as Noto Sans CJK). Embedding a
      // single-weight stand-in would have the browser embolden it for semibold text.
      report.push(`${faces[0].family}: none (system fonts)`);
      return [];
    case 'mono': {
      report.push('VL Mono: stand-in JetBrains Mono Regular and Medium (fonts-jetbrains-mono)');
      return [
        face({ ...faces[0], weight: '100 450', url: copyStandIn(STAND_IN.monoRegular, 'JetBrainsMono-Regular.ttf') }),
        face({ ...faces[0], weight: '451 800', url: copyStandIn(STAND_IN.monoMedium, 'JetBrainsMono-Medium.ttf') }),
      ];
    }
  }
  return [];
}

rmSync(GEN, { recursive: true, force: true });
mkdirSync(GEN_FONTS, { recursive: true });
mkdirSync(GEN_PUBLIC, { recursive: true });

const css = ['sans', 'latin', 'mono'].flatMap(familyFaces).join('\n\n');
writeFileSync(path.join(GEN, 'fonts.css'), `/* Written by scripts/prepare-assets.mjs. */\n${css}\n`);
writeFileSync(path.join(GEN_PUBLIC, 'app-icon.png'), renderMark(512));
console.log(`prepare-assets: ${report.join('; ')}`);
