// A stand-in for the shell's bridge `window.__vlHost`, with exactly its API, injected before
// any page script. It records every call and lets a test emit events and settle answers.
//
// The configuration comes in the address's fragment (which the page itself never reads):
// #host=<JSON>, with answers: { [command]: { value } | { reject } | { rejectError } | { pending: true } }.
// Commands not named there answer null; the event commands answer like the shell. Without
// the fragment the page runs as in an ordinary browser, without a host.
export function installFakeHost() {
  const m = /^#host=(.*)$/.exec(location.hash);
  if (!m) return;
  const config = JSON.parse(decodeURIComponent(m[1]));
  const answers = config?.answers ?? {};
  const calls = [];
  const callbacks = new Map();
  const listeners = [];
  const pending = [];
  let nextCallback = 1;
  let nextEvent = 1;

  const snapshot = () => ({
    screen: document.querySelector('[data-screen]')?.getAttribute('data-screen') ?? null,
    folder: document.querySelector('input')?.value ?? null,
    label: [...document.querySelectorAll('[data-screen] button')].at(-1)?.textContent ?? null,
  });

  const invoke = (cmd, args) => {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args)), at: performance.now(), page: snapshot() });
    if (cmd === 'plugin:event|listen' && !(cmd in answers)) {
      const id = nextEvent++;
      listeners.push({ event: args.event, handler: args.handler, id });
      return Promise.resolve(id);
    }
    if (cmd === 'plugin:event|unlisten') {
      const i = listeners.findIndex((l) => l.event === args.event && l.id === args.eventId);
      if (i >= 0) listeners.splice(i, 1);
      return Promise.resolve(null);
    }
    const answer = answers[cmd];
    if (answer?.pending) {
      return new Promise((resolve, reject) => pending.push({ cmd, resolve, reject }));
    }
    if (answer && 'reject' in answer) return Promise.reject(answer.reject);
    if (answer && 'rejectError' in answer) return Promise.reject(new Error(answer.rejectError));
    return Promise.resolve(answer && 'value' in answer ? answer.value : null);
  };

  Object.defineProperty(window, '__vlHost', {
    value: Object.freeze({
      invoke,
      callback(fn, once) {
        const id = nextCallback++;
        callbacks.set(id, once ? (...a) => (callbacks.delete(id), fn(...a)) : fn);
        return id;
      },
      unregisterCallback(id) {
        callbacks.delete(id);
      },
    }),
    enumerable: true,
  });

  // Test-side controls, apart from the bridge.
  window.__fake = {
    calls,
    emit(event, payload) {
      for (const l of listeners.filter((x) => x.event === event)) {
        callbacks.get(l.handler)?.({ event, id: l.id, payload });
      }
    },
    settle(cmd, how) {
      const i = pending.findIndex((p) => p.cmd === cmd);
      if (i < 0) throw new Error(`no pending ${cmd}`);
      const [p] = pending.splice(i, 1);
      if ('reject' in how) p.reject(how.reject);
      else p.resolve(how.value ?? null);
    },
    listenerCount: () => listeners.length,
  };
}
