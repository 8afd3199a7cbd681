import { describe, expect, it } from 'vitest';
import { useBrowser, mainButton, folderField, jobCalls } from './support/suite.js';
import { DEFAULT_DIR, FRESH, INSTALLED, answering, setupState } from './support/states.js';

const withPage = useBrowser();

describe('start-up', () => {
  it('subscribes, loads the state, then shows the window with the state drawn', async () => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      const calls = await p.calls();
      expect(calls.map((c) => c.cmd)).toEqual([
        'plugin:event|listen',
        'plugin:event|listen',
        'get_setup_state',
        'show_setup_window',
      ]);
      expect(calls[0].args).toEqual({ event: 'setup-progress', target: { kind: 'Any' }, handler: expect.any(Number) });
      expect(calls[1].args).toEqual({ event: 'setup-done', target: { kind: 'Any' }, handler: expect.any(Number) });
      expect(calls[0].args.handler).not.toBe(calls[1].args.handler);
      expect(calls[2].args).toEqual({});
      expect(calls[3].args).toEqual({});
      // the first visible frame already shows the real folder and label
      expect(calls[3].page).toMatchObject({ screen: 'ready', folder: 'D:\\Tools\\Vorlane', label: '升级' });
      expect(await p.page.evaluate(() => window.__fake.listenerCount())).toBe(2);
    });
  });

  it('does not show the window before the state has arrived', async () => {
    await withPage({ host: answering(FRESH, { get_setup_state: { pending: true } }), waitShown: false }, async (p) => {
      await p.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'get_setup_state'));
      await p.page.waitForTimeout(150);
      expect(await p.commands()).not.toContain('show_setup_window');
      await p.page.evaluate((s) => window.__fake.settle('get_setup_state', { value: s }), FRESH);
      await p.page.waitForFunction(() => window.__fake.calls.some((c) => c.cmd === 'show_setup_window'));
      expect((await jobCalls(p, 'show_setup_window'))[0].page.folder).toBe(DEFAULT_DIR);
    });
  });

  it.each([
    ['a refused subscription', { 'plugin:event|listen': { reject: 'Command plugin:event|listen not allowed by ACL' } }, 'Command plugin:event|listen not allowed by ACL'],
    ['a refused state', { get_setup_state: { rejectError: 'state unavailable' } }, 'state unavailable'],
  ])('after %s the window still shows, with the reason', async (_n, answers, message) => {
    await withPage({ host: answering(FRESH, answers) }, async (p) => {
      expect((await p.commands()).at(-1)).toBe('show_setup_window');
      expect(await p.page.textContent('[role="alert"]')).toBe(message);
    });
  });

  it.each([
    ['no installed copy', null, DEFAULT_DIR, '安装', false],
    ['older copy', { install_dir: 'D:\\V', version: '0.7.9' }, 'D:\\V', '升级', true],
    ['same version', { install_dir: 'D:\\V', version: '0.8.0' }, 'D:\\V', '重新安装', true],
    ['0.10.0 is newer than 0.8.0', { install_dir: 'D:\\V', version: '0.10.0' }, 'D:\\V', '重新安装', true],
    ['no version recorded', { install_dir: 'D:\\V', version: '' }, 'D:\\V', '重新安装', true],
    ['installed copy with an empty folder', { install_dir: '', version: '0.7.0' }, DEFAULT_DIR, '升级', true],
  ])('%s: folder, main button and the "卸载" text button', async (_n, existing, folder, label, uninstallLink) => {
    await withPage({ host: answering(setupState(existing)) }, async (p) => {
      expect(await folderField(p.page).inputValue()).toBe(folder);
      expect(await mainButton(p.page).textContent()).toBe(label);
      expect(await p.page.getByRole('button', { name: '卸载', exact: true }).count()).toBe(uninstallLink ? 1 : 0);
      // the main button keeps its place at the right edge
      const box = await mainButton(p.page).boundingBox();
      expect(Math.round(box.x + box.width)).toBe(480 - 1 - 24);
    });
  });

  it.each([
    ['', 'ready'],
    ['?mode=uninstall', 'uninstall-confirm'],
    ['?mode=Uninstall', 'ready'],
    ['?mode=install', 'ready'],
    ['?mode=', 'ready'],
    ['?other=uninstall', 'ready'],
  ])('address query %j opens on %s', async (query, screen) => {
    await withPage({ host: answering(INSTALLED), query }, async (p) => {
      expect(await p.screen()).toBe(screen);
      if (screen === 'uninstall-confirm') {
        // inside the installer the state's mode is "install": "返回", not "取消"
        await p.page.getByRole('button', { name: '返回' }).click();
        await p.waitScreen('ready');
      }
    });
  });
});

describe('outside the shell', () => {
  it('shows the preview folder, sends nothing and never finishes a job', async () => {
    await withPage({ host: false }, async (p) => {
      expect(await p.page.evaluate(() => 'window.__vlHost' in window && window.__vlHost)).toBeFalsy();
      expect(await folderField(p.page).inputValue()).toBe('C:\\Users\\Demo\\AppData\\Local\\Vorlane');
      expect(await mainButton(p.page).textContent()).toBe('安装');
      await p.page.getByRole('button', { name: '最小化' }).click();
      await p.page.getByRole('button', { name: '关闭' }).click();
      await p.page.getByRole('button', { name: '更改' }).click();
      await mainButton(p.page).click();
      await p.waitScreen('progress');
      await p.page.waitForFunction(() => document.querySelector('[data-percent]').textContent === '12%');
      await p.page.waitForTimeout(1000);
      expect(await p.page.textContent('[data-percent]')).toBe('12%');
      expect(await p.screen()).toBe('progress');
    });
  });

  it('offers "取消" on the uninstall screen when the address asks for it', async () => {
    await withPage({ host: false, query: '?mode=uninstall' }, async (p) => {
      expect(await p.screen()).toBe('uninstall-confirm');
      expect(await p.page.getByRole('button', { name: '取消' }).count()).toBe(1);
      expect(await p.page.getByRole('button', { name: '返回' }).count()).toBe(0);
    });
  });
});

