import { describe, expect, it } from 'vitest';
import { useBrowser, mainButton, folderField, errorStrip, jobCalls } from './support/suite.js';
import { DEFAULT_DIR, FRESH, INSTALLED, answering } from './support/states.js';

const withPage = useBrowser();

describe('install', () => {
  it('sends the trimmed folder and switches, runs to the finished screen and launches with the typed text', async () => {
    await withPage({ host: answering(FRESH, { launch_app: { reject: '启动 Vorlane 失败: 系统找不到指定的文件。 (os error 2)' } }) }, async (p) => {
      const typed = '  E:\\Apps\\Vorlane  ';
      await folderField(p.page).fill(typed);
      await p.page.getByRole('switch', { name: '开机自动启动' }).click();
      expect(await p.page.getByRole('switch', { name: '开机自动启动' }).getAttribute('aria-checked')).toBe('false');
      const pressedAt = await p.page.evaluate(() => performance.now());
      await mainButton(p.page).click();
      const [start] = await jobCalls(p, 'start_install');
      expect(start.args).toEqual({ installDir: 'E:\\Apps\\Vorlane', createDesktopShortcut: true, autostart: false });
      await p.waitScreen('progress');
      expect(await p.page.textContent('[data-screen="progress"]')).toContain('正在安装');

      await p.emit('setup-progress', { percent: 40, stage: '正在解压并写入主程序', detail: '' });
      await p.emit('setup-progress', { percent: 20, stage: 'x', detail: '' });
      await p.page.waitForFunction(() => document.querySelector('[data-percent]').textContent === '40%');
      await p.emit('setup-done', { ok: true, error: null });
      await p.waitScreen('installed');
      const shownAt = await p.page.evaluate(() => performance.now());
      expect(shownAt - pressedAt).toBeGreaterThanOrEqual(1370);
      // the field kept the typed text, spaces included
      await p.page.getByRole('button', { name: '立即启动' }).click();
      const [launch] = await jobCalls(p, 'launch_app');
      expect(launch.args).toEqual({ installDir: typed });
      // a refused launch changes nothing on the page
      await p.page.waitForTimeout(50);
      expect(await p.screen()).toBe('installed');
      expect(await p.page.locator('[role="alert"]').count()).toBe(0);
      await p.page.getByRole('button', { name: '关闭', exact: true }).last().click();
      expect(await p.commands()).toContain('close_setup_window');
    });
  });

  it('stays at 94 % or below for a report of 100 without "setup-done"', async () => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      await mainButton(p.page).click();
      await p.emit('setup-progress', { percent: 100, stage: '安装已完成', detail: '' });
      await p.waitScreen('progress');
      await p.page.waitForFunction(() => document.querySelector('[data-percent]').textContent === '94%');
      await p.page.waitForTimeout(400);
      expect(await p.page.textContent('[data-percent]')).toBe('94%');
      expect(await p.screen()).toBe('progress');
    });
  });

  it.each([
    ['a job failure with its message', { ok: false, error: '创建安装目录失败: 拒绝访问。 (os error 5)' }, '创建安装目录失败: 拒绝访问。 (os error 5)'],
    ['a job failure without a message', { ok: false, error: null }, '操作未完成，请重试'],
    ['a job failure with an empty message', { ok: false, error: '' }, '操作未完成，请重试'],
  ])('returns to the form after %s, keeping its values', async (_n, done, message) => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      await folderField(p.page).fill('F:\\Vorlane');
      await p.page.getByRole('switch', { name: '创建桌面快捷方式' }).click();
      await mainButton(p.page).click();
      await p.emit('setup-progress', { percent: 60, stage: '', detail: '' });
      await p.emit('setup-done', done);
      await p.waitScreen('ready');
      expect(await errorStrip(p.page).textContent()).toBe(message);
      expect(await folderField(p.page).inputValue()).toBe('F:\\Vorlane');
      expect(await p.page.getByRole('switch', { name: '创建桌面快捷方式' }).getAttribute('aria-checked')).toBe('false');
      // the next job starts again from 0
      await mainButton(p.page).click();
      expect(await jobCalls(p, 'start_install')).toHaveLength(2);
      expect(await errorStrip(p.page).count()).toBe(0);
    });
  });

  it('shows a refused start_install on the form', async () => {
    const refusal = '安装目录必须是绝对路径';
    await withPage({ host: answering(FRESH, { start_install: { reject: refusal } }) }, async (p) => {
      await mainButton(p.page).click();
      await p.waitScreen('ready');
      expect(await errorStrip(p.page).textContent()).toBe(refusal);
      // editing the folder clears the message
      await folderField(p.page).fill('C:\\X');
      expect(await errorStrip(p.page).count()).toBe(0);
    });
  });

  it('refuses a blank folder itself and sends nothing', async () => {
    await withPage({ host: answering(FRESH) }, async (p) => {
      await folderField(p.page).fill(' \u3000 ');
      await mainButton(p.page).click();
      expect(await errorStrip(p.page).textContent()).toBe('请选择或输入安装位置');
      expect(await p.screen()).toBe('ready');
      expect(await jobCalls(p, 'start_install')).toHaveLength(0);
    });
  });

  // [job, screen with the start button, how to get there, command]
  const STARTS = [
    ['install', 'ready', async () => {}, 'start_install'],
    ['uninstall', 'uninstall-confirm', async (p) => {
      await p.page.getByRole('button', { name: '卸载', exact: true }).click();
      await p.waitScreen('uninstall-confirm');
    }, 'start_uninstall'],
  ];

  it.each(STARTS)('%s: one start for a double press and for presses on the leaving screen', async (_j, screen, reach, cmd) => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      await reach(p);
      await p.page.locator(`[data-screen="${screen}"] > div:last-child > button`).last().dblclick();
      // more presses, landing on the screen that is already leaving
      await p.page.evaluate((name) => {
        const b = [...document.querySelectorAll(`[data-screen="${name}"] > div:last-child > button`)].at(-1);
        b?.click();
        b?.click();
      }, screen);
      await p.waitScreen('progress');
      expect(await jobCalls(p, cmd)).toHaveLength(1);
    });
  });

  it.each(STARTS)('%s: one start when the presses come before the page has redrawn', async (_j, screen, reach, cmd) => {
    await withPage({ host: answering(INSTALLED) }, async (p) => {
      await reach(p);
      await p.page.evaluate((name) => {
        const b = [...document.querySelectorAll(`[data-screen="${name}"] > div:last-child > button`)].at(-1);
        for (let i = 0; i < 3; i++) b.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      }, screen);
      await p.waitScreen('progress');
      expect(await jobCalls(p, cmd)).toHaveLength(1);
    });
  });

  it('disables close while busy; minimize still works', async () => {
    await withPage({ host: answering(FRESH, { start_install: { pending: true } }) }, async (p) => {
      const close = p.page.getByRole('button', { name: '关闭' });
      await mainButton(p.page).click();
      await p.waitScreen('progress');
      expect(await close.isDisabled()).toBe(true);
      const look = await close.evaluate((el) => ({ opacity: getComputedStyle(el).opacity, events: getComputedStyle(el).pointerEvents }));
      expect(look).toEqual({ opacity: '0.35', events: 'none' });
      await close.dispatchEvent('click');
      await p.page.getByRole('button', { name: '最小化' }).click();
      const cmds = await p.commands();
      expect(cmds).not.toContain('close_setup_window');
      expect(cmds).toContain('minimize_setup_window');
      // the job's end before the answer to its own start comes out the same
      await p.emit('setup-done', { ok: false, error: '停止运行中的 Vorlane 失败' });
      await p.waitScreen('ready');
      await p.page.evaluate(() => window.__fake.settle('start_install', { value: null }));
      await p.page.waitForTimeout(50);
      expect(await p.screen()).toBe('ready');
      expect(await close.isDisabled()).toBe(false);
    });
  });
});

describe('folder chooser', () => {
  it.each([
    ['a chosen folder', { value: 'G:\\Soft\\Vorlane' }, 'G:\\Soft\\Vorlane', null],
    ['a cancelled chooser', { value: null }, DEFAULT_DIR, null],
    ['an empty answer', { value: '' }, DEFAULT_DIR, null],
    ['a refused chooser', { reject: '打开文件夹选择器失败: 未指定的错误 (0x80004005)' }, DEFAULT_DIR, '打开文件夹选择器失败: 未指定的错误 (0x80004005)'],
  ])('%s', async (_n, answer, folder, message) => {
    await withPage({ host: answering(FRESH, { pick_install_dir: answer }) }, async (p) => {
      await p.page.getByRole('button', { name: '更改' }).click();
      const [pick] = await jobCalls(p, 'pick_install_dir');
      expect(pick.args).toEqual({ currentDir: DEFAULT_DIR });
      await p.page.waitForTimeout(50);
      expect(await folderField(p.page).inputValue()).toBe(folder);
      if (message) expect(await errorStrip(p.page).textContent()).toBe(message);
      else expect(await errorStrip(p.page).count()).toBe(0);
    });
  });
});

