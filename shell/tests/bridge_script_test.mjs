// The injected bridge script in a bare JavaScript engine with a minimal window and document:
// the frozen host object, the messages it sends, the routing of answers and events, and the
// drag region.
import { execFileSync } from "node:child_process";
import assert from "node:assert/strict";
import vm from "node:vm";

const output = execFileSync(process.argv[2], { encoding: "utf8" });
const newline = output.indexOf("\n");
const runner = output.slice(0, newline);
const script = output.slice(newline + 1);

class FakeElement {
  constructor(tag, attrs = {}, parent = null) {
    this.tag = tag;
    this.attrs = attrs;
    this.parent = parent;
  }
  matches(selector) {
    return selector.split(",").some((part) => {
      part = part.trim();
      if (part === "[data-vl-drag-region]") return "data-vl-drag-region" in this.attrs;
      if (part === "[role=button]") return this.attrs.role === "button";
      if (part === "[contenteditable]") return "contenteditable" in this.attrs;
      return part === this.tag;
    });
  }
  closest(selector) {
    for (let e = this; e; e = e.parent) if (e.matches(selector)) return e;
    return null;
  }
  contains(other) {
    for (let e = other; e; e = e.parent) if (e === this) return true;
    return false;
  }
}

function makePage() {
  const listeners = [];
  const sandbox = {
    __sent: [],
    Element: FakeElement,
    document: { addEventListener: (type, fn, capture) => listeners.push({ type, fn, capture }) },
  };
  sandbox.window = sandbox;
  vm.createContext(sandbox);
  vm.runInContext(script, sandbox);
  const press = (target, detail = 1, button = 0) => {
    const event = {
      target, detail, button,
      defaultPrevented: false,
      preventDefault() { this.defaultPrevented = true; },
      stopImmediatePropagation() {},
    };
    for (const l of listeners) if (l.type === "mousedown") l.fn(event);
    return event;
  };
  const sent = () => sandbox.__sent.map((s) => JSON.parse(s));
  return { sandbox, press, sent, run: (id, value) => sandbox[runner](id, value) };
}

const tests = {
  "the host object is frozen, complete and cannot be replaced"() {
    const { sandbox } = makePage();
    const host = sandbox.__vlHost;
    assert.deepEqual(Object.keys(host).sort(), ["callback", "invoke", "unregisterCallback"]);
    assert.ok(Object.isFrozen(host));
    vm.runInContext("window.__vlHost = 1; __vlHost.invoke = null;", sandbox);
    assert.equal(sandbox.__vlHost, host);
    assert.equal(typeof host.invoke, "function");
    // A second injection (a frame navigating back) leaves the first one in place.
    vm.runInContext(script, sandbox);
    assert.equal(sandbox.__vlHost, host);
  },

  async "invoke sends one message and settles once, by the matching callback"() {
    const { sandbox, sent, run } = makePage();
    const host = sandbox.__vlHost;
    const a = host.invoke("get_setup_state");
    const b = host.invoke("start_install", { installDir: "C:\\V", autostart: true });
    const [ma, mb] = sent();
    assert.deepEqual(ma.args, {});
    assert.equal(ma.cmd, "get_setup_state");
    assert.deepEqual(mb.args, { installDir: "C:\\V", autostart: true });
    run(mb.error, "bad");
    run(ma.callback, { mode: "install" });
    run(ma.error, "late");  // the other half of a settled call is gone
    assert.deepEqual(await a, { mode: "install" });
    await assert.rejects(b, (e) => e === "bad");
  },

  async "a message that cannot be sent rejects"() {
    const { sandbox } = makePage();
    const cyclic = {};
    cyclic.self = cyclic;
    await assert.rejects(sandbox.__vlHost.invoke("x", cyclic));
  },

  "callbacks: repeated ones stay, one-shot ones go, unregistered ones are gone"() {
    const { sandbox, run } = makePage();
    const host = sandbox.__vlHost;
    const seen = [];
    const keep = host.callback((v) => seen.push(["keep", v]), false);
    const once = host.callback((v) => seen.push(["once", v]), true);
    run(keep, 1); run(keep, 2); run(once, 3); run(once, 4);
    host.unregisterCallback(keep);
    run(keep, 5);
    run(999, 6);
    assert.deepEqual(seen, [["keep", 1], ["keep", 2], ["once", 3]]);
    assert.throws(() => host.callback("not a function"));
  },

  "drag region: presses on the region move, double presses toggle, controls do nothing"() {
    const { press, sent } = makePage();
    const header = new FakeElement("header", { "data-vl-drag-region": "" });
    const title = new FakeElement("span", {}, header);
    const button = new FakeElement("button", {}, header);
    const icon = new FakeElement("svg", {}, button);
    const outside = new FakeElement("main");
    const cases = [
      [title, 1, 0, "plugin:window|start_dragging"],
      [header, 1, 0, "plugin:window|start_dragging"],
      [header, 2, 0, "plugin:window|internal_toggle_maximize"],
      [button, 1, 0, null],
      [icon, 1, 0, null],
      [outside, 1, 0, null],
      [header, 1, 2, null],  // secondary button
    ];
    for (const [target, detail, btn, expected] of cases) {
      const before = sent().length;
      press(target, detail, btn);
      const after = sent();
      if (expected) {
        assert.equal(after.length, before + 1, `${target.tag} ${detail}`);
        assert.equal(after[after.length - 1].cmd, expected);
      } else {
        assert.equal(after.length, before, `${target.tag} ${detail} ${btn}`);
      }
    }
  },
};

let failed = 0;
for (const [name, fn] of Object.entries(tests)) {
  try {
    await fn();
    console.log("ok   " + name);
  } catch (e) {
    failed++;
    console.log("FAIL " + name + "\n" + (e.stack || e));
  }
}
process.exit(failed ? 1 : 0);
