// The page's only way to the host: the bridge object that the shell places on the window
// before any page script runs. Outside the shell (a plain browser) there is none.

export function hostBridge() {
  return typeof window !== 'undefined' ? window.__vlHost : undefined;
}

export function inShell() {
  return hostBridge() != null;
}

export function invoke(cmd, args = {}) {
  return hostBridge().invoke(cmd, args);
}

// A refusal as the text shown to the user.
export function errorText(reason) {
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

// Subscribes `fn` to a host event; resolves to the release function.
export async function listen(event, fn) {
  const host = hostBridge();
  const handler = host.callback((record) => fn(record?.payload), false);
  let eventId;
  try {
    eventId = await host.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
  } catch (e) {
    host.unregisterCallback(handler);
    throw e;
  }
  return () => {
    host.unregisterCallback(handler);
    host.invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}
