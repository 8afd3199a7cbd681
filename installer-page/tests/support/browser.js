// Debian's Chromium driven by playwright-core: no browser is ever downloaded.
import { chromium } from 'playwright-core';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { startServer } from './server.js';
import { installFakeHost } from './fake-host.js';

export const DIST = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../dist-installer');
export const CHROMIUM = process.env.VL_CHROMIUM ?? '/usr/bin/chromium';
export const VIEWPORT = { width: 480, height: 368 };

const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function startBrowser() {
  if (!existsSync(path.join(DIST, 'installer.html'))) {
    throw new Error(`${DIST}/installer.html is missing: run "npm run build" first`);
  }
  const server = await startServer(DIST);
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
  // One page for a whole test file; every test loads the document anew into it.
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
  await context.addInitScript(installFakeHost);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  return {
    server,
    browser,
    page,
    errors,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Loads the page with a fake host (unless host is false) and waits until it is drawn.
export async function openPage(env, { host = {}, query = '', waitShown = true } = {}) {
  const { page, errors } = env;
  errors.length = 0;
  await page.goto('about:blank');
  await page.mouse.move(0, 0);
  const fragment = host === false ? '' : `#host=${encodeURIComponent(JSON.stringify(host))}`;
  await page.goto(`${env.server.origin}/installer.html${query}${fragment}`);
  await page.waitForSelector('[data-screen]');
  if (host !== false && waitShown) {
    await page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'show_setup_window'));
  }
  return {
    page,
    errors,
    calls: () => page.evaluate(() => window.__fake.calls),
    commands: async () => (await page.evaluate(() => window.__fake.calls)).map((c) => c.cmd),
    emit: (event, payload) => page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]),
    screen: () => page.getAttribute('[data-screen]:not([inert])', 'data-screen'),
    waitScreen: (name, timeout = 5000) =>
      page.waitForSelector(`[data-screen="${name}"]:not([inert])`, { timeout }).then(() => undefined),
    close: async () => {},
  };
}
