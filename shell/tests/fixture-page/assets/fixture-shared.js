// A module imported by the main module of the fixture page.
export const host = window.__vlHost;

export async function listen(event, fn) {
  const handler = host.callback((record) => fn(record.payload), false);
  return host.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
}
