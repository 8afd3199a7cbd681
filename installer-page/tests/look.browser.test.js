import { describe, expect, it } from 'vitest';
import { useBrowser } from './support/suite.js';
import { FRESH, INSTALLED, answering, setupState } from './support/states.js';

const withPage = useBrowser();

const INK = 'rgb(242, 242, 240)';
const ACC = 'rgb(255, 106, 43)';
const ON_ACC = 'rgb(10, 10, 11)';
const BG = 'rgb(10, 10, 11)';
const LINE = 'rgb(38, 38, 41)';
const LINE_2 = 'rgb(58, 58, 63)';
const MOD = 'rgb(22, 22, 24)';
const MOD_2 = 'rgb(30, 30, 33)';
const INK_2 = 'rgb(180, 180, 184)';
const INK_3 = 'rgb(138, 138, 144)';
const ERR = 'rgb(255, 90, 95)';

// [what, how to find it in the page, expected computed styles]
const READY = [
  ['page container', '#root > div', { borderTopWidth: '1px', borderTopColor: LINE, backgroundColor: BG, height: '368px' }],
  ['title bar', 'header', { height: '36px', justifyContent: 'flex-end', paddingLeft: '8px', paddingRight: '8px' }],
  ['minimize button', 'header button', { width: '28px', height: '28px', borderTopLeftRadius: '6px', color: INK_3, cursor: 'default' }],
  ['heading', 'h1', { fontSize: '22px', fontWeight: '600', lineHeight: '22px', letterSpacing: '-0.55px', color: INK }],
  ['product icon', 'img', { width: '44px', height: '44px', objectFit: 'contain', filter: 'drop-shadow(rgba(0, 0, 0, 0.45) 0px 2px 4px)' }],
  ['main area', 'main', { paddingTop: '0px', paddingLeft: '24px', paddingRight: '24px', paddingBottom: '20px' }],
  ['folder card', '[data-screen] > div > div', { borderTopLeftRadius: '12px', backgroundColor: MOD, borderTopColor: LINE, paddingTop: '14px' }],
  ['folder label', '[data-screen] > div > div > div', { fontSize: '12px', fontWeight: '500', color: INK_2 }],
  ['folder field', 'input', { height: '32px', fontSize: '11.5px', borderTopLeftRadius: '6px', borderTopColor: LINE, backgroundColor: BG, paddingLeft: '10px', color: INK, minWidth: '0px' }],
  ['"更改"', '[data-screen] > div > div button', { height: '32px', paddingLeft: '12px', borderTopColor: LINE_2, backgroundColor: MOD_2, fontSize: '12px', fontWeight: '500', columnGap: '6px', flexShrink: '0' }],
  ['switch on', '[role="switch"]', { width: '32px', height: '18px', backgroundColor: ACC, borderTopColor: ACC }],
  ['knob on', '[role="switch"] > span', { width: '12px', height: '12px', backgroundColor: ON_ACC, translate: '15px' }],
  ['"卸载" text button', '[data-screen] > div:last-child > div > button', { fontSize: '12px', color: INK_3, backgroundColor: 'rgba(0, 0, 0, 0)' }],
  ['main button', '[data-screen] > div:last-child > button', { height: '36px', paddingLeft: '20px', backgroundColor: ACC, color: ON_ACC, fontSize: '13px', fontWeight: '600', borderTopLeftRadius: '6px' }],
  ['error strip', '[role="alert"]', { fontSize: '11.5px', color: ERR, columnGap: '8px', paddingTop: '6px', paddingLeft: '12px', borderTopLeftRadius: '6px' }],
  ['root', 'html', { overflow: 'hidden', userSelect: 'none', fontFeatureSettings: '"tnum"', backgroundColor: BG }],
];

describe('computed look of the ready screen', () => {
  it('matches its measures and colours', async () => {
    await withPage({ host: answering(INSTALLED, { start_install: { reject: 'x' } }) }, async (p) => {
      await p.page.locator('[data-screen] > div:last-child > button').click();
      await p.page.waitForSelector('[data-screen="ready"]:not([inert]) [role="alert"]');
      await p.page.waitForFunction(() => getComputedStyle(document.querySelector('[data-screen]')).opacity === '1');
      const got = await p.page.evaluate((rows) =>
        rows.map(([, sel, want]) => {
          const cs = getComputedStyle(document.querySelector(sel));
          return Object.fromEntries(Object.keys(want).map((k) => [k, cs[k]]));
        }), READY);
      expect(Object.fromEntries(READY.map(([name], i) => [name, got[i]]))).toEqual(
        Object.fromEntries(READY.map(([name, , want]) => [name, want])));
      const tokens = await p.page.evaluate(() => {
        const cs = getComputedStyle(document.documentElement);
        return ['--bg', '--ink-4', '--acc', '--err'].map((t) => cs.getPropertyValue(t).trim());
      });
      expect(tokens).toEqual(['#0a0a0b', '#4a4a50', '#ff6a2b', '#ff5a5f']);
      const fonts = await p.page.evaluate(() => [getComputedStyle(document.body).fontFamily, getComputedStyle(document.querySelector('input')).fontFamily]);
      expect(fonts[0]).toMatch(/^"VL Latin", "VL Sans", "HarmonyOS Sans SC", "PingFang SC", "Microsoft YaHei UI", system-ui, sans-serif$/);
      expect(fonts[1]).toMatch(/^"VL Mono", "JetBrains Mono", "Cascadia Mono", Consolas, "VL Sans", "HarmonyOS Sans SC", "Microsoft YaHei UI", ui-monospace, monospace$/);
    });
  });

  it('draws a switch that is off and the buttons of the other screens as given', async () => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      await p.page.getByRole('switch', { name: '开机自动启动' }).click();
      await p.page.getByRole('button', { name: '卸载', exact: true }).click();
      await p.waitScreen('uninstall-confirm');
      await p.page.mouse.move(1, 1);
      await p.page.waitForTimeout(250);
      const got = await p.page.evaluate(() => {
        const cs = (el) => getComputedStyle(el);
        const sw = document.querySelector('[role="switch"]');
        const [back, danger] = document.querySelectorAll('[data-screen] > div:last-child button');
        const box = document.querySelector('[data-folder]');
        return {
          track: [cs(sw).backgroundColor, cs(sw).borderTopColor],
          knob: [cs(sw.firstChild).backgroundColor, cs(sw.firstChild).translate],
          back: [cs(back).backgroundColor, cs(back).borderTopColor, cs(back).fontSize, cs(back).fontWeight, cs(back).paddingLeft],
          danger: [cs(danger).backgroundColor, cs(danger).color],
          box: [cs(box).fontSize, cs(box).color, cs(box).paddingTop, cs(box).paddingLeft],
        };
      });
      expect(got).toEqual({
        track: [BG, LINE_2],
        knob: [INK_3, '2px'],
        back: [MOD, LINE_2, '12.5px', '500', '16px'],
        danger: [ERR, 'rgb(255, 255, 255)'],
        box: ['11px', INK_3, '6px', '10px'],
      });
    });
  });
});

// Screens that show the error strip, reached by a refused start request.
const WITH_STRIP = [
  ['ready', async (p) => {
    await p.page.locator('[data-screen] > div:last-child > button').click();
  }],
  ['uninstall-confirm', async (p) => {
    await p.page.getByRole('button', { name: '卸载', exact: true }).click();
    await p.waitScreen('uninstall-confirm');
    await p.page.locator('[data-screen="uninstall-confirm"] button').last().click();
  }],
];

describe('a screen with its error strip', () => {
  it.each(WITH_STRIP)('%s keeps the strip and every button inside the window, the strip above the buttons', async (name, reach) => {
    const refusal = { reject: '无法写入安装目录: 拒绝访问。 (os error 5)' };
    await withPage({ host: answering(INSTALLED, { start_install: refusal, start_uninstall: refusal }) }, async (p) => {
      await reach(p);
      await p.page.waitForSelector(`[data-screen="${name}"]:not([inert]) [role="alert"]`);
      await p.page.waitForFunction(() => getComputedStyle(document.querySelector('[data-screen]')).opacity === '1');
      await p.page.screenshot({ path: `test-results/${name}-error.png` });
      const boxes = await p.page.evaluate(() => {
        const box = (el) => {
          const r = el.getBoundingClientRect();
          return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
        };
        const frame = document.querySelector('#root > div');
        const inner = box(frame);
        return {
          inner: { top: inner.top + 1, bottom: inner.bottom - 1, left: inner.left + 1, right: inner.right - 1 },
          strip: box(document.querySelector('[role="alert"]')),
          buttons: [...document.querySelectorAll('[data-screen] > div:last-child button')].map((b) => ({ text: b.textContent, ...box(b) })),
        };
      });
      expect(boxes.buttons.length).toBeGreaterThan(0);
      for (const b of [boxes.strip, ...boxes.buttons]) {
        expect(b.top).toBeGreaterThanOrEqual(boxes.inner.top);
        expect(b.bottom).toBeLessThanOrEqual(boxes.inner.bottom);
        expect(b.left).toBeGreaterThanOrEqual(boxes.inner.left);
        expect(b.right).toBeLessThanOrEqual(boxes.inner.right);
      }
      for (const b of boxes.buttons) expect(b.top).toBeGreaterThanOrEqual(boxes.strip.bottom);
    });
  });
});

// Semibold text (the main buttons, the heading and the finished screens' titles) is drawn with faces that have
// a bold weight of their own: a regular face that the browser emboldens smears the strokes
// of dense characters such as 重. Which fonts drew a node's text, the browser tells through
// its developer protocol.
const toUninstall = async (p) => {
  await p.page.getByRole('button', { name: '卸载', exact: true }).click();
  await p.waitScreen('uninstall-confirm');
};
const SEMIBOLD_TEXT = [
  // [text, set-up state, how the screen is reached]
  ['安装', FRESH, async () => {}],
  ['升级', INSTALLED, async () => {}],
  ['重新安装', setupState({ install_dir: 'D:\\Tools\\Vorlane', version: '0.8.0' }), async () => {}],
  ['Vorlane', FRESH, async () => {}],
  ['卸载', INSTALLED, async (p) => {
    await toUninstall(p);
    await p.page.waitForFunction(() => getComputedStyle(document.querySelector('[data-screen]')).opacity === '1');
  }],
  ['已卸载', INSTALLED, async (p) => {
    await toUninstall(p);
    await p.page.locator('[data-screen="uninstall-confirm"] button').last().click();
    await p.emit('setup-done', { ok: true, error: null });
    await p.waitScreen('uninstalled');
  }],
  ['安装完成', FRESH, async (p) => {
    await p.page.locator('[data-screen] > div:last-child > button').click();
    await p.emit('setup-done', { ok: true, error: null });
    await p.waitScreen('installed');
  }],
];

describe('semibold text', () => {
  it.each(SEMIBOLD_TEXT)('"%s" is drawn with bold faces only', async (text, state, reach) => {
    await withPage({ host: answering(state) }, async (p) => {
      await reach(p);
      await p.page.evaluate(() => document.fonts.ready);
      // The innermost element of the current screen (or the title row) showing the text.
      const weight = await p.page.evaluate((want) => {
        const found = [...document.querySelectorAll('body *')].filter((el) =>
          el.textContent.trim() === want && !el.closest('[inert]') &&
          ![...el.children].some((c) => c.textContent.trim() === want));
        found[0].setAttribute('data-vl-probe', '');
        return getComputedStyle(found[0]).fontWeight;
      }, text);
      expect(weight).toBe('600');
      const cdp = await p.page.context().newCDPSession(p.page);
      await cdp.send('DOM.enable');
      await cdp.send('CSS.enable');
      const { root } = await cdp.send('DOM.getDocument');
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: '[data-vl-probe]' });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      await cdp.detach();
      expect(fonts.length).toBeGreaterThan(0);
      for (const f of fonts) expect(`${f.postScriptName} ${f.familyName}`).toMatch(/bold|black|heavy|demi/i);
    });
  });
});
