import { describe, expect, it } from 'vitest';
import { useBrowser, mainButton, folderField, errorStrip, jobCalls } from './support/suite.js';
import { FRESH, INSTALLED, answering, setupState } from './support/states.js';

const withPage = useBrowser();

describe('uninstall', () => {
  it.each([
    ['keeping the data', false],
    ['clearing the data', true],
  ])('%s: sends the installed folder and ends on "uninstalled"', async (_n, deleteData) => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      await folderField(p.page).fill('Z:\\typed');
      await p.page.getByRole('button', { name: '卸载', exact: true }).click();
      await p.waitScreen('uninstall-confirm');
      expect(await p.page.textContent('[data-folder]')).toBe('D:\\Tools\\Vorlane');
      const sw = p.page.getByRole('switch', { name: '同时清除本地数据' });
      expect(await sw.getAttribute('aria-checked')).toBe('false');
      if (deleteData) await sw.click();
      await p.page.locator('[data-screen="uninstall-confirm"] button').last().click();
      const [start] = await jobCalls(p, 'start_uninstall');
      expect(start.args).toEqual({ installDir: 'D:\\Tools\\Vorlane', deleteData });
      await p.waitScreen('progress');
      expect(await p.page.textContent('[data-screen="progress"]')).toContain('正在卸载');
      await p.emit('setup-done', { ok: true, error: null });
      await p.waitScreen('uninstalled');
      await p.page.getByRole('button', { name: '完成' }).click();
      expect(await p.commands()).toContain('close_setup_window');
    });
  });

  it.each([
    ['a failed job', {}, { ok: false, error: '删除主程序失败: 拒绝访问。 (os error 5)' }, '删除主程序失败: 拒绝访问。 (os error 5)'],
    ['a refused start', { start_uninstall: { reject: 'bad' } }, null, 'bad'],
  ])('returns to the confirmation after %s', async (_n, more, done, message) => {
    await withPage({ host: answering(INSTALLED, more) }, async (p) => {
      await p.page.getByRole('button', { name: '卸载', exact: true }).click();
      await p.waitScreen('uninstall-confirm');
      await p.page.locator('[data-screen="uninstall-confirm"] button').last().click();
      if (done) await p.emit('setup-done', done);
      await p.waitScreen('uninstall-confirm');
      expect(await errorStrip(p.page).textContent()).toBe(message);
      // "返回" clears it and goes back to the form
      await p.page.getByRole('button', { name: '返回' }).click();
      await p.waitScreen('ready');
      expect(await errorStrip(p.page).count()).toBe(0);
    });
  });

  it('a failure arriving on "ready" only shows its message', async () => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      await p.emit('setup-done', { ok: false, error: null });
      await p.page.waitForTimeout(50);
      expect(await p.screen()).toBe('ready');
      expect(await errorStrip(p.page).textContent()).toBe('操作未完成，请重试');
    });
  });
});

describe('look and behaviour of the frame', () => {
  const LONG = `C:\\${'VeryLongFolderName\\'.repeat(8)}Vorlane`;
  const LONG_ERROR = `安装路径不可写: ${'拒绝访问。'.repeat(30)} (os error 5)`;

  it('keeps a long folder on one line with its full text as tooltip, on both screens', async () => {
    const state = setupState({ install_dir: LONG, version: '0.8.0' });
    await withPage({ host: answering(state) }, async (p) => {
      const field = folderField(p.page);
      expect(await field.getAttribute('title')).toBe(LONG);
      const f = await field.evaluate((el) => ({ w: el.clientWidth, sw: el.scrollWidth, h: el.offsetHeight }));
      expect(f.sw).toBeGreaterThan(f.w);
      expect(f.h).toBe(32);
      const change = await p.page.getByRole('button', { name: '更改' }).boundingBox();
      expect(change.x + change.width).toBeLessThanOrEqual(480 - 24 - 1 - 14 + 0.5);

      await p.page.getByRole('button', { name: '卸载', exact: true }).click();
      await p.waitScreen('uninstall-confirm');
      const box = p.page.locator('[data-folder]');
      expect(await box.getAttribute('title')).toBe(LONG);
      const b = await box.evaluate((el) => ({ w: el.clientWidth, sw: el.scrollWidth, overflow: getComputedStyle(el).textOverflow, ws: getComputedStyle(el).whiteSpace }));
      expect(b.sw).toBeGreaterThan(b.w);
      expect(b).toMatchObject({ overflow: 'ellipsis', ws: 'nowrap' });
    });
  });

  it('cuts a long error with an ellipsis and shows it whole as tooltip', async () => {
    await withPage({ host: answering(FRESH, { start_install: { reject: LONG_ERROR } }) }, async (p) => {
      await mainButton(p.page).click();
      await p.waitScreen('ready');
      const text = errorStrip(p.page).locator('span');
      expect(await text.getAttribute('title')).toBe(LONG_ERROR);
      const t = await text.evaluate((el) => ({ w: el.clientWidth, sw: el.scrollWidth, overflow: getComputedStyle(el).textOverflow }));
      expect(t.sw).toBeGreaterThan(t.w);
      expect(t.overflow).toBe('ellipsis');
      const strip = await errorStrip(p.page).boundingBox();
      expect(strip.height).toBeLessThan(40);
      expect(strip.x + strip.width).toBeLessThanOrEqual(480 - 25 + 0.5);
    });
  });

  it('cancels every context menu, also on the folder field', async () => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      const cancelled = await p.page.evaluate(() =>
        ['input', 'header', 'h1', 'main', 'body'].map((sel) => {
          const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
          document.querySelector(sel).dispatchEvent(e);
          return e.defaultPrevented;
        }),
      );
      expect(cancelled).toEqual([true, true, true, true, true]);
      expect(await p.page.evaluate(() => getComputedStyle(document.body).userSelect)).toBe('none');
    });
  });

  it('selects no text when the pointer drags across the page', async () => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      // from the heading across the label and the switch texts, and across the uninstall box
      for (const [from, to] of [[[90, 60], [300, 270]], [[30, 120], [200, 220]]]) {
        await p.page.mouse.move(...from);
        await p.page.mouse.down();
        await p.page.mouse.move(...to, { steps: 8 });
        await p.page.mouse.up();
        expect(await p.page.evaluate(() => window.getSelection().toString())).toBe('');
      }
      await p.page.getByRole('button', { name: '卸载', exact: true }).click();
      await p.waitScreen('uninstall-confirm');
      await p.page.mouse.move(40, 125);
      await p.page.mouse.down();
      await p.page.mouse.move(400, 215, { steps: 8 });
      await p.page.mouse.up();
      expect(await p.page.evaluate(() => window.getSelection().toString())).toBe('');
    });
  });

  it('applies hover styles only where the pointing device can hover', async () => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      const hoverRules = await p.page.evaluate(() => {
        const found = [];
        const walk = (rules, media) => {
          for (const r of rules) {
            const inMedia = r instanceof CSSMediaRule ? [...media, r.conditionText] : media;
            if (r instanceof CSSStyleRule && r.selectorText.includes(':hover')) found.push([r.selectorText, inMedia.join(' and ')]);
            if (r.cssRules) walk(r.cssRules, inMedia);
          }
        };
        for (const sheet of document.styleSheets) walk(sheet.cssRules, []);
        return found;
      });
      expect(hoverRules.length).toBeGreaterThan(0);
      for (const [selector, media] of hoverRules) expect({ selector, media }).toEqual({ selector, media: expect.stringMatching(/\(hover: ?hover\)/) });
    });
  });

  it('marks only the title bar as drag region', async () => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      const regions = await p.page.evaluate(() =>
        [...document.querySelectorAll('[data-vl-drag-region]')].map((el) => [el.tagName, el.offsetHeight, el.offsetWidth]),
      );
      expect(regions).toEqual([['HEADER', 36, 478]]);
    });
  });

  it('shows the first screen at once and animates later changes one screen at a time', async () => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      const first = await p.page.evaluate(() => {
        const el = document.querySelector('[data-screen]');
        return { opacity: getComputedStyle(el).opacity, transform: getComputedStyle(el).transform };
      });
      expect(first).toEqual({ opacity: '1', transform: 'none' });
      // sample what is on screen every frame during the change
      const samples = await p.page.evaluate(async () => {
        const out = [];
        const start = performance.now();
        [...document.querySelectorAll('[data-screen="ready"] button')].at(-1).click();
        while (performance.now() - start < 600) {
          await new Promise(requestAnimationFrame);
          const els = [...document.querySelectorAll('[data-screen]')];
          out.push({
            t: performance.now() - start,
            screens: els.map((e) => e.dataset.screen),
            y: new DOMMatrix(getComputedStyle(els[0]).transform).m42,
          });
        }
        return out;
      });
      expect(samples.every((s) => s.screens.length === 1)).toBe(true);
      const firstProgress = samples.find((s) => s.screens[0] === 'progress');
      expect(firstProgress.t).toBeGreaterThanOrEqual(150);
      const leaving = samples.filter((s) => s.screens[0] === 'ready' && s.t > 20);
      expect(leaving.some((s) => s.y < -1)).toBe(true);
      const entering = samples.filter((s) => s.screens[0] === 'progress' && s.t < firstProgress.t + 100);
      expect(entering.some((s) => s.y > 1)).toBe(true);
      // and it comes to rest in place
      await p.page.waitForFunction(() => {
        const el = document.querySelector('[data-screen="progress"]');
        const cs = getComputedStyle(el);
        return cs.opacity === '1' && new DOMMatrix(cs.transform).m42 === 0;
      });
    });
  });
});
