import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { AnimatePresence, LazyMotion, domMin, m, useIsPresent } from 'motion/react';
import { Check, FolderOpen, Minus, Trash, WarningCircle, X } from '@phosphor-icons/react/dist/ssr';
import { cn } from './cn.js';
import { errorText, inShell, invoke, listen } from './host.js';
import { installButtonLabel, trimWhiteSpace } from './version.js';
import { fillWidth, percentText, startProgressRun } from './progress.js';
import { whenPainted } from './painted.js';

export const EASE = [0.2, 0, 0, 1];
const SCREEN_TRANSITION = { duration: 0.16, ease: EASE };

const MSG_NO_FOLDER = '请选择或输入安装位置';
const MSG_UNFINISHED = '操作未完成，请重试';

const BUSY_SCREENS = new Set(['installing', 'uninstalling']);

// `mode` of the page: "uninstall" only for the exact query value mode=uninstall.
export function modeFromSearch(search) {
  return new URLSearchParams(search).get('mode') === 'uninstall' ? 'uninstall' : 'install';
}

// What the page shows for itself in an ordinary browser, where no host answers.
export function previewSetupState(mode) {
  return {
    mode,
    version: '0.1.0',
    default_dir: 'C:\\Users\\Demo\\AppData\\Local\\Vorlane',
    existing_install: null,
    payload_size_bytes: 0,
  };
}

const ignore = () => {};

const BUTTON = 'inline-flex h-9 items-center justify-center rounded-md whitespace-nowrap';
const PRIMARY = cn(BUTTON, 'bg-acc px-5 text-[13px] font-semibold text-on-acc transition-opacity hover:opacity-90');
const SECONDARY = cn(
  BUTTON,
  'border border-line-2 bg-mod px-4 text-[12.5px] font-medium text-ink transition-colors hover:bg-mod-2',
);
const DANGER = cn(PRIMARY, 'bg-err text-white');
const NEUTRAL = cn(PRIMARY, 'bg-ink text-bg');
const CARD = 'rounded-xl border border-line bg-mod';
const BADGE = 'flex size-6 items-center justify-center rounded-md';

function Switch({ checked, onChange, label }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      onClick={() => onChange(!checked)}
      className={cn(
        'group inline-flex h-[18px] w-8 shrink-0 items-center rounded-full border transition-colors',
        checked ? 'border-acc bg-acc' : 'border-line-2 bg-bg hover:border-ink-3',
      )}
    >
      <span
        className={cn(
          'block size-3 rounded-full transition-[translate,background-color]',
          checked ? 'translate-x-[15px] bg-on-acc' : 'translate-x-[2px] bg-ink-3',
        )}
      />
    </button>
  );
}

const showsError = (error) => typeof error === 'string' && error !== '';

function ErrorStrip({ error }) {
  if (!showsError(error)) return null;
  return (
    <div
      role="alert"
      className="flex items-center gap-2 rounded-md border border-err/30 bg-err/10 px-3 py-[6px] text-[11.5px] text-err"
    >
      <WarningCircle size={14} className="shrink-0" />
      <span className="min-w-0 truncate" title={error}>
        {error}
      </span>
    </div>
  );
}

function TitleBar({ busy, onMinimize, onClose }) {
  const button =
    'flex size-7 items-center justify-center rounded-md text-ink-3 transition-colors hover:bg-mod-2 hover:text-ink';
  return (
    <header data-vl-drag-region="" className="flex h-9 w-full shrink-0 items-center justify-end px-2">
      <div className="flex gap-[2px]">
        <button type="button" aria-label="最小化" className={button} onClick={onMinimize}>
          <Minus size={14} />
        </button>
        <button
          type="button"
          aria-label="关闭"
          className={cn(button, 'disabled:pointer-events-none disabled:opacity-35')}
          disabled={busy}
          onClick={onClose}
        >
          <X size={14} />
        </button>
      </div>
    </header>
  );
}

function TitleRow() {
  return (
    <div className="flex items-center gap-3 px-6 pt-[2px] pb-4">
      <div aria-hidden="true" className="flex size-11 shrink-0 items-center justify-center select-none">
        <img
          src="/app-icon.png"
          alt=""
          draggable={false}
          className="size-11 object-contain drop-shadow-[0_2px_4px_rgba(0,0,0,0.45)]"
        />
      </div>
      <h1 className="m-0 text-[22px] leading-none font-semibold tracking-tight text-ink">Vorlane</h1>
    </div>
  );
}

// One screen of the main area. A screen that is leaving is inert: it stays visible during its
// exit but takes no more presses.
function Screen({ name, className, children }) {
  const present = useIsPresent();
  return (
    <m.div
      data-screen={name}
      inert={!present}
      className={cn('flex flex-1 flex-col', className)}
      initial={{ opacity: 0, y: 6 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: -6 }}
      transition={SCREEN_TRANSITION}
    >
      {children}
    </m.div>
  );
}

function ReadyScreen(p) {
  return (
    <Screen name="ready" className="justify-between">
      <div className="flex flex-col gap-[10px]">
        <div className={cn(CARD, 'p-[14px]')}>
          <div className="text-[12px] font-medium text-ink-2">安装位置</div>
          <div className="mt-[10px] flex items-center gap-2">
            <input
              type="text"
              aria-label="安装位置"
              value={p.installDir}
              title={p.installDir}
              spellCheck={false}
              onChange={(e) => p.onEditDir(e.target.value)}
              className="h-8 min-w-0 flex-1 rounded-md border border-line bg-bg px-[10px] font-mono text-[11.5px] text-ink outline-none transition-colors focus:border-acc"
            />
            <button
              type="button"
              onClick={p.onPickDir}
              className="inline-flex h-8 shrink-0 items-center gap-[6px] rounded-md border border-line-2 bg-mod-2 px-3 text-[12px] font-medium whitespace-nowrap text-ink transition-colors hover:border-ink-3 hover:bg-line"
            >
              <FolderOpen size={14} className="text-ink-2" />
              更改
            </button>
          </div>
        </div>
        <div className={cn(CARD, 'px-[14px]')}>
          <div className="flex items-center justify-between border-b border-line py-[10px] text-[13px] text-ink">
            <span>创建桌面快捷方式</span>
            <Switch label="创建桌面快捷方式" checked={p.createDesktopShortcut} onChange={p.onDesktopShortcut} />
          </div>
          <div className="flex items-center justify-between py-[10px] text-[13px] text-ink">
            <span>开机自动启动</span>
            <Switch label="开机自动启动" checked={p.autostart} onChange={p.onAutostart} />
          </div>
        </div>
        <ErrorStrip error={p.error} />
      </div>
      {/* With the strip the two parts are taller than the main area: the strip then takes the
          free space between them and most of the lower part's top padding (4 px remain), and
          the lower part reaches into the main area's bottom padding, so that the main button
          stays inside the window. */}
      <div className={cn('flex items-center justify-between', showsError(p.error) ? 'pt-1' : 'pt-3')}>
        <div>
          {p.existingInstall ? (
            <button
              type="button"
              onClick={p.onShowUninstall}
              className="text-[12px] text-ink-3 transition-colors hover:text-err"
            >
              卸载
            </button>
          ) : null}
        </div>
        <button type="button" onClick={p.onInstall} className={cn(PRIMARY, 'active:scale-[0.99]')}>
          {p.label}
        </button>
      </div>
    </Screen>
  );
}

function ProgressScreen({ title, displayPercent }) {
  return (
    <Screen name="progress" className="justify-center">
      <div className={cn(CARD, 'p-5')}>
        <div className="flex items-baseline justify-between gap-4">
          <div className="text-[15px] font-medium text-ink">{title}</div>
          <div
            data-percent=""
            className="font-mono text-[28px] leading-none font-medium tracking-tight text-ink tabular-nums"
          >
            {percentText(displayPercent)}
          </div>
        </div>
        <div className="mt-5 h-2 w-full overflow-hidden rounded-[3px] border border-line bg-bg">
          <div data-fill="" className="h-full bg-acc" style={{ width: fillWidth(displayPercent) }} />
        </div>
      </div>
    </Screen>
  );
}

function DoneCard({ badgeClass, checkClass, text }) {
  return (
    <div className={cn(CARD, 'flex items-center gap-[10px] p-5')}>
      <div className={cn(BADGE, badgeClass)}>
        <Check size={14} weight="bold" className={checkClass} />
      </div>
      <div className="text-[16px] font-semibold text-ink">{text}</div>
    </div>
  );
}

function InstalledScreen({ onClose, onLaunch }) {
  return (
    <Screen name="installed" className="justify-between">
      <DoneCard badgeClass="bg-acc" checkClass="text-on-acc" text="安装完成" />
      <div className="flex justify-end gap-2 pt-3">
        <button type="button" className={SECONDARY} onClick={onClose}>
          关闭
        </button>
        <button type="button" className={PRIMARY} onClick={onLaunch}>
          立即启动
        </button>
      </div>
    </Screen>
  );
}

function UninstallConfirmScreen(p) {
  return (
    <Screen name="uninstall-confirm" className="justify-between">
      <div className="flex flex-col gap-[10px]">
        <div className={cn(CARD, 'p-4')}>
          <div className="flex items-center gap-2">
            <Trash size={15} className="text-err" />
            <div className="text-[14px] font-medium text-ink">卸载 Vorlane</div>
          </div>
          <div
            data-folder=""
            title={p.folder}
            className="mt-[10px] truncate rounded-md border border-line bg-bg px-[10px] py-[6px] font-mono text-[11px] text-ink-3"
          >
            {p.folder}
          </div>
          <div className="mt-[14px] flex items-center justify-between gap-4 border-t border-line pt-3">
            <span className="text-[13px] text-ink">同时清除本地数据</span>
            <Switch label="同时清除本地数据" checked={p.deleteData} onChange={p.onDeleteData} />
          </div>
        </div>
        <ErrorStrip error={p.error} />
      </div>
      <div className="flex items-center justify-between pt-3">
        {p.canGoBack ? (
          <button type="button" className={SECONDARY} onClick={p.onBack}>
            返回
          </button>
        ) : (
          <button type="button" className={SECONDARY} onClick={p.onClose}>
            取消
          </button>
        )}
        <button type="button" className={DANGER} onClick={p.onUninstall}>
          卸载
        </button>
      </div>
    </Screen>
  );
}

function UninstalledScreen({ onClose }) {
  return (
    <Screen name="uninstalled" className="justify-between">
      <DoneCard badgeClass="border border-line-2 bg-mod-2" checkClass="text-ink" text="已卸载" />
      <div className="flex justify-end pt-3">
        <button type="button" className={NEUTRAL} onClick={onClose}>
          完成
        </button>
      </div>
    </Screen>
  );
}

export function App() {
  const [mode] = useState(() => modeFromSearch(window.location.search));
  const [setupState, setSetupState] = useState(null);
  const [screen, setScreen] = useState(mode === 'uninstall' ? 'uninstall-confirm' : 'ready');
  const [installDir, setInstallDir] = useState('');
  const [createDesktopShortcut, setCreateDesktopShortcut] = useState(true);
  const [autostart, setAutostart] = useState(true);
  const [deleteData, setDeleteData] = useState(false);
  const [error, setError] = useState(null);
  const [displayPercent, setDisplayPercent] = useState(0);
  const [loaded, setLoaded] = useState(false);

  // Read by event handlers and by presses on a screen that is still leaving: always the
  // latest values, whatever render the handler came from.
  const screenRef = useRef(screen);
  const targetPercent = useRef(0);
  const doneResult = useRef(null);

  const goTo = useCallback((next) => {
    screenRef.current = next;
    setScreen(next);
  }, []);
  const isBusy = () => BUSY_SCREENS.has(screenRef.current);

  // Start-up, as soon as the first drawing is committed: subscribe to the job events, load
  // the set-up state, then show the window.
  useLayoutEffect(() => {
    if (!inShell()) {
      const preview = previewSetupState(mode);
      setSetupState(preview);
      setInstallDir(preview.default_dir);
      return undefined;
    }
    let tornDown = false;
    const releases = [];
    const keep = (release) => (tornDown ? release() : releases.push(release));

    const onProgress = (payload) => {
      const percent = Number(payload?.percent);
      if (Number.isFinite(percent) && percent > targetPercent.current) targetPercent.current = percent;
    };
    const onDone = (payload) => {
      if (payload?.ok === true) {
        targetPercent.current = 100;
        doneResult.current = payload;
        return;
      }
      doneResult.current = null;
      const message = payload?.error;
      setError(typeof message === 'string' && message !== '' ? message : MSG_UNFINISHED);
      if (screenRef.current === 'installing') goTo('ready');
      else if (screenRef.current === 'uninstalling') goTo('uninstall-confirm');
    };

    (async () => {
      try {
        keep(await listen('setup-progress', onProgress));
        keep(await listen('setup-done', onDone));
        const state = await invoke('get_setup_state', {});
        if (tornDown) return;
        setSetupState(state);
        const found = state?.existing_install?.install_dir;
        setInstallDir(typeof found === 'string' && found !== '' ? found : (state?.default_dir ?? ''));
        if (state?.mode === 'uninstall') goTo('uninstall-confirm');
      } catch (e) {
        // Nothing can be done without the host's answers; show why rather than stay hidden.
        if (!tornDown) setError(errorText(e));
      }
      if (!tornDown) setLoaded(true);
    })();

    return () => {
      tornDown = true;
      releases.splice(0).forEach((release) => release());
    };
  }, [mode, goTo]);

  // The window is shown once the loaded state is on the screen: committed, drawn with its
  // images and fonts, and painted. Until then it stays hidden and shows no empty form.
  useLayoutEffect(() => {
    if (!loaded) return undefined;
    let cancelled = false;
    whenPainted().then(() => {
      if (!cancelled) invoke('show_setup_window', {}).catch(ignore);
    });
    return () => {
      cancelled = true;
    };
  }, [loaded]);

  // The progress animation runs while a job screen is current.
  useEffect(() => {
    if (!BUSY_SCREENS.has(screen)) return undefined;
    const jobScreen = screen;
    return startProgressRun({
      read: () => ({ targetPercent: targetPercent.current, succeeded: doneResult.current?.ok === true }),
      onValue: setDisplayPercent,
      onFinished: () => goTo(jobScreen === 'installing' ? 'installed' : 'uninstalled'),
    });
  }, [screen, goTo]);

  const existingInstall = setupState?.existing_install ?? null;
  const setupVersion = setupState?.version ?? '0.1.0';
  const busy = BUSY_SCREENS.has(screen);
  const installedDir =
    typeof existingInstall?.install_dir === 'string' && existingInstall.install_dir !== ''
      ? existingInstall.install_dir
      : null;

  const beginJob = (jobScreen) => {
    targetPercent.current = 0;
    doneResult.current = null;
    setDisplayPercent(0);
    goTo(jobScreen);
  };

  const handleMinimize = () => {
    if (inShell()) invoke('minimize_setup_window', {}).catch(ignore);
  };

  const handleClose = () => {
    if (isBusy()) return;
    if (inShell()) invoke('close_setup_window', {}).catch(ignore);
  };

  const handlePickDir = async () => {
    if (!inShell() || isBusy()) return;
    setError(null);
    try {
      const chosen = await invoke('pick_install_dir', { currentDir: installDir });
      if (typeof chosen === 'string' && chosen !== '') setInstallDir(chosen);
    } catch (e) {
      setError(errorText(e));
    }
  };

  const handleInstall = async () => {
    if (isBusy()) return;
    setError(null);
    const folder = trimWhiteSpace(installDir);
    if (folder === '') {
      setError(MSG_NO_FOLDER);
      return;
    }
    beginJob('installing');
    if (!inShell()) return;
    try {
      await invoke('start_install', { installDir: folder, createDesktopShortcut, autostart });
    } catch (e) {
      setError(errorText(e));
      goTo('ready');
    }
  };

  const handleShowUninstall = () => {
    setError(null);
    goTo('uninstall-confirm');
  };

  const handleBack = () => {
    setError(null);
    goTo('ready');
  };

  const handleUninstall = async () => {
    if (isBusy()) return;
    setError(null);
    const folder = installedDir ?? trimWhiteSpace(installDir);
    beginJob('uninstalling');
    if (!inShell()) return;
    try {
      await invoke('start_uninstall', { installDir: folder, deleteData });
    } catch (e) {
      setError(errorText(e));
      goTo('uninstall-confirm');
    }
  };

  const handleLaunch = () => {
    if (inShell()) invoke('launch_app', { installDir }).catch(ignore);
  };

  let content;
  switch (screen) {
    case 'ready':
      content = (
        <ReadyScreen
          key="ready"
          installDir={installDir}
          createDesktopShortcut={createDesktopShortcut}
          autostart={autostart}
          error={error}
          existingInstall={existingInstall}
          label={installButtonLabel(existingInstall, setupVersion)}
          onEditDir={(text) => {
            setError(null);
            setInstallDir(text);
          }}
          onPickDir={handlePickDir}
          onDesktopShortcut={setCreateDesktopShortcut}
          onAutostart={setAutostart}
          onShowUninstall={handleShowUninstall}
          onInstall={handleInstall}
        />
      );
      break;
    case 'installing':
    case 'uninstalling':
      content = (
        <ProgressScreen
          key="progress"
          title={screen === 'installing' ? '正在安装' : '正在卸载'}
          displayPercent={displayPercent}
        />
      );
      break;
    case 'installed':
      content = <InstalledScreen key="installed" onClose={handleClose} onLaunch={handleLaunch} />;
      break;
    case 'uninstall-confirm':
      content = (
        <UninstallConfirmScreen
          key="uninstall-confirm"
          folder={installedDir ?? installDir}
          deleteData={deleteData}
          error={error}
          canGoBack={setupState?.mode === 'install'}
          onDeleteData={setDeleteData}
          onBack={handleBack}
          onClose={handleClose}
          onUninstall={handleUninstall}
        />
      );
      break;
    default:
      content = <UninstalledScreen key="uninstalled" onClose={handleClose} />;
  }

  return (
    <LazyMotion features={domMin} strict>
      <div className="flex h-screen w-screen flex-col border border-line bg-bg text-ink">
        <TitleBar busy={busy} onMinimize={handleMinimize} onClose={handleClose} />
        <TitleRow />
        <main className="flex min-h-0 flex-1 flex-col px-6 pt-0 pb-5">
          <AnimatePresence mode="wait" initial={false}>
            {content}
          </AnimatePresence>
        </main>
      </div>
    </LazyMotion>
  );
}
