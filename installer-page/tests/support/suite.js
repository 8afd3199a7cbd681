// Shared set-up of the browser test files: one Chromium and one page per file.
import { afterAll, beforeAll, expect } from 'vitest';
import { openPage, startBrowser } from './browser.js';

export function useBrowser() {
  let env;
  beforeAll(async () => {
    env = await startBrowser();
  });
  afterAll(async () => {
    await env?.close();
  });
  // Loads the page, runs `body` with it and checks that the page threw nothing.
  return async function withPage(options, body) {
    const p = await openPage(env, options);
    await body(p);
    expect(p.errors).toEqual([]);
  };
}

export const mainButton = (page) => page.locator('[data-screen="ready"]:not([inert]) button').last();
export const folderField = (page) => page.locator('input');
export const errorStrip = (page) => page.locator('[data-screen]:not([inert]) [role="alert"]');
export const jobCalls = async (p, cmd) => (await p.calls()).filter((c) => c.cmd === cmd);
