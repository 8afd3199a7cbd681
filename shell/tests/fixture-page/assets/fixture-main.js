// The fixture page: the start-up sequence of an installer page, reduced to what the shell's
// tests look at. The results are kept in window.__fixture for the tests to read.
import { host, listen } from "./fixture-shared.js";

const state = (window.__fixture = { events: [], errors: [], setupState: null, shown: false });
const status = document.getElementById("status");

async function start() {
  if (!host) {
    status.textContent = "no host";
    return;
  }
  await listen("setup-progress", (p) => state.events.push(["setup-progress", p]));
  await listen("setup-done", (p) => state.events.push(["setup-done", p]));
  state.setupState = await host.invoke("get_setup_state", {});
  status.textContent = "ready " + state.setupState.version;
  requestAnimationFrame(() => {
    host.invoke("show_setup_window", {}).then(() => (state.shown = true));
  });
  document.getElementById("close").addEventListener("click", () => {
    host.invoke("close_setup_window", {});
  });
}

start().catch((e) => {
  state.errors.push(String(e));
  status.textContent = "error: " + e;
});
