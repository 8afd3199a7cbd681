import { describe, expect, it } from 'vitest';
import { PNG } from 'pngjs';
import { useBrowser, mainButton } from './support/suite.js';
import { INSTALLED, answering } from './support/states.js';
import { compareWithReference, pixelDifference } from './support/pixels.js';

const withPage = useBrowser();

// Share of differing pixels allowed against the reference: room for anti-aliasing, none for
// a moved, recoloured or missing element.
const TOLERANCE = 0.004;

async function settle(page) {
  await page.evaluate(async () => {
    await Promise.all([
      document.fonts.load('13px "VL Sans"', '安装'),
      document.fonts.load('28px "VL Mono"', '0%'),
      document.fonts.load('500 28px "VL Mono"', '0%'),
    ]);
    await document.fonts.ready;
  });
  // off every control, and past the 0.15 s hover transitions
  await page.mouse.move(1, 1);
  await page.waitForTimeout(250);
}

// Each screen, reached the way a user reaches it, drawn once it is still.
const SCREENS = [
  ['ready', async () => {}],
  ['installing', async (p) => {
    await mainButton(p.page).click();
    await p.waitScreen('progress');
    await p.page.waitForTimeout(1500);
  }],
  ['installed', async (p) => {
    await mainButton(p.page).click();
    await p.emit('setup-done', { ok: true, error: null });
    await p.waitScreen('installed');
  }],
  ['uninstall-confirm', async (p) => {
    await p.page.getByRole('button', { name: '卸载', exact: true }).click();
    await p.waitScreen('uninstall-confirm');
  }],
  ['uninstalling', async (p) => {
    await p.page.getByRole('button', { name: '卸载', exact: true }).click();
    await p.waitScreen('uninstall-confirm');
    await p.page.locator('[data-screen="uninstall-confirm"] button').last().click();
    await p.emit('setup-progress', { percent: 50, stage: '', detail: '' });
    await p.waitScreen('progress');
    await p.page.waitForTimeout(1500);
  }],
  ['uninstalled', async (p) => {
    await p.page.getByRole('button', { name: '卸载', exact: true }).click();
    await p.waitScreen('uninstall-confirm');
    await p.page.locator('[data-screen="uninstall-confirm"] button').last().click();
    await p.emit('setup-done', { ok: true, error: null });
    await p.waitScreen('uninstalled');
  }],
];

describe('screens against their reference images', () => {
  it.each(SCREENS)('%s', async (name, reach) => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      await settle(p.page);
      await reach(p);
      // the entry transition has ended
      await p.page.waitForFunction(() => getComputedStyle(document.querySelector('[data-screen]')).opacity === '1');
      await settle(p.page);
      const shot = await p.page.screenshot();
      expect(compareWithReference(name, shot)).toBeLessThanOrEqual(TOLERANCE);
    });
  });

  it('the comparison notices a small change', () => {
    const a = new PNG({ width: 100, height: 100 });
    a.data.fill(10);
    const b = PNG.sync.read(PNG.sync.write(a));
    expect(pixelDifference(a, b)).toBe(0);
    // a 7 x 7 patch of another colour: half a percent of the image
    for (let y = 0; y < 7; y++) for (let x = 0; x < 7; x++) b.data[(y * 100 + x) * 4] = 200;
    expect(pixelDifference(a, b)).toBeGreaterThan(TOLERANCE);
  });
});
