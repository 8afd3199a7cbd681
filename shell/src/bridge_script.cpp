// The script that every page gets before its own scripts run: the frozen host bridge
// `window.__vlHost` and the drag region.

#include "core.hpp"

namespace shell::detail {

namespace {

constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__vlHost")) return;
  var post = @POST@;
  var callbacks = new Map();
  var nextId = 1;
  function callback(fn, once) {
    if (typeof fn !== "function") throw new TypeError("callback expects a function");
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function run(id, value) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(value);
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var ok = 0, fail = 0;
      ok = callback(function (value) { callbacks.delete(fail); resolve(value); }, true);
      fail = callback(function (error) { callbacks.delete(ok); reject(error); }, true);
      var message;
      try {
        message = JSON.stringify({ cmd: String(cmd), callback: ok, error: fail,
                                   args: args === undefined ? {} : args });
        post(message);
      } catch (e) {
        callbacks.delete(ok);
        callbacks.delete(fail);
        reject(String(e && e.message ? e.message : e));
      }
    });
  }
  Object.defineProperty(window, "@RUN@", { value: run });
  Object.defineProperty(window, "__vlHost", {
    value: Object.freeze({ invoke: invoke, callback: callback,
                           unregisterCallback: unregisterCallback }),
    enumerable: true
  });

  // A primary press on an element marked data-vl-drag-region (not on a control inside it)
  // moves the window; a double press toggles maximize.
  var CONTROLS = "button, a, input, textarea, select, label, [role=button], [contenteditable]";
  document.addEventListener("mousedown", function (e) {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    var region = e.target.closest("[data-vl-drag-region]");
    if (!region) return;
    var control = e.target.closest(CONTROLS);
    if (control && region.contains(control)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    invoke(e.detail === 2 ? "plugin:window|internal_toggle_maximize"
                          : "plugin:window|start_dragging", {}).catch(function () {});
  }, true);
})();
)JS";

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::string AppCore::init_script(std::string_view post_expression) const {
  std::string script(kScript);
  replace_all(script, "@POST@", post_expression);
  replace_all(script, "@RUN@", bridge_function());
  return script;
}

}  // namespace shell::detail
