// Measures the built page: plain and Brotli sizes (quality 11, 22-bit window, as the
// executable stores them) of its scripts and stylesheet side by side with the figures of the
// product's earlier page build, and the time from navigation to the first drawn screen in
// Chromium. Run after "npm run build": npm run measure
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { DIST, openPage, startBrowser } from '../tests/support/browser.js';
import { FRESH, answering } from '../tests/support/states.js';

// Plain and stored sizes of the earlier build's main script module and stylesheet.
const EARLIER = {
  script: { plain: 374758 + 590 + 36617 + 14748 + 2847, stored: 112066 + 329 + 11223 + 4985 + 1176 },
  mainScript: { plain: 374758, stored: 112066 },
  stylesheet: { plain: 16722, stored: 3942 },
};

const brotliSize = (file) => execFileSync('brotli', ['-q', '11', '-w', '22', '-c', file], { maxBuffer: 1 << 26 }).length;
const assets = path.join(DIST, 'assets');
const files = readdirSync(assets).filter((f) => /\.(js|css)$/.test(f));
const sum = (list) =>
  list.reduce((a, f) => {
    const p = path.join(assets, f);
    return { plain: a.plain + readFileSync(p).length, stored: a.stored + brotliSize(p) };
  }, { plain: 0, stored: 0 });

const js = files.filter((f) => f.endsWith('.js'));
const css = files.filter((f) => f.endsWith('.css'));
const main = js.filter((f) => f.startsWith('installer-'));
const rows = [
  ['main script', sum(main), EARLIER.mainScript],
  ['all scripts', sum(js), EARLIER.script],
  ['stylesheet', sum(css), EARLIER.stylesheet],
];
console.log('size (bytes)          plain   (ratio)   brotli  (ratio)');
for (const [name, now, before] of rows) {
  console.log(
    `${name.padEnd(16)} ${String(now.plain).padStart(10)} (${(now.plain / before.plain).toFixed(3)}) ${String(now.stored).padStart(8)} (${(now.stored / before.stored).toFixed(3)})`,
  );
}
console.log(`files: ${files.join(', ')}`);

// Time to the first drawn screen: first contentful paint (the document itself has no text,
// so the first contentful paint is the mounted screen), and, with a host, the moment the page
// asks to be shown.
const RUNS = Number(process.env.RUNS ?? 15);
const env = await startBrowser();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [name, host] of [['without host', false], ['with a host', answering(FRESH)]]) {
  const paint = [];
  const shown = [];
  for (let i = 0; i < RUNS; i++) {
    const p = await openPage(env, { host });
    await p.page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0);
    paint.push(await p.page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0].startTime));
    if (host) shown.push((await p.calls()).find((c) => c.cmd === 'show_setup_window').at);
  }
  console.log(`${name}: first drawn screen ${median(paint).toFixed(1)} ms after navigation (median of ${RUNS})` +
    (host ? `; show_setup_window sent at ${median(shown).toFixed(1)} ms` : ''));
}
await env.close();
