// A small fake page for running the real page scripts in node:vm: a window that is its own
// global, a location that records replacements, a session storage that can refuse, and the
// shell's page API with a controllable answer.
import vm from "node:vm";
import { readFileSync } from "node:fs";

export const DOMAIN = "virel.test";
export const START = "https://app.virel.test/app/mapquill?standalone=1&sv=1.0.0.14";

const source = (name) =>
  readFileSync(new URL(`../../../src/scripts/${name}`, import.meta.url), "utf8");
export const BRIDGE = source("desktop-bridge.js").replaceAll("@VIREL_PLATFORM_DOMAIN@", DOMAIN);
export const GUARD = source("scope-guard.js");
export const SCRIPTS = BRIDGE + GUARD;

// Session storage; `refuse` names the operations that throw, as a browser does when storage is
// off ("access") or full ("set").
export class FakeStorage {
  constructor(items = {}, refuse = []) {
    this.items = new Map(Object.entries(items));
    this.refuse = new Set(refuse);
    this.touched = 0;
  }
  getItem(key) {
    this.touched++;
    if (this.refuse.has("get")) throw new Error("SecurityError");
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    this.touched++;
    if (this.refuse.has("set")) throw new Error("QuotaExceededError");
    this.items.set(key, String(value));
  }
}

// The shell's page API. `available` is the answer to tts_available: a value, "reject", or
// "pending" (resolved later with page.shell.answer(value)).
export function fakeShell({ available = true, rejectCommands = false } = {}) {
  const shell = { calls: [] };
  let answer;
  shell.answer = (value) => answer(value);
  shell.api = {
    core: {
      invoke(cmd, args) {
        shell.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
        if (cmd === "tts_available") {
          if (available === "reject") return Promise.reject(new Error("not allowed by ACL"));
          if (available === "pending") return new Promise((resolve) => (answer = resolve));
          return Promise.resolve(available);
        }
        return rejectCommands ? Promise.reject(new Error("no tts backend")) : Promise.resolve(null);
      },
    },
  };
  shell.commands = () => shell.calls.map((c) => c.cmd);
  return shell;
}

export function makePage({
  href = START,
  origin,
  panelUrl,
  referrer = "",
  storage = new FakeStorage(),
  top = true,
  now = 1_700_000_000_000,
  shell,
  api = shell?.api,
} = {}) {
  const page = { replaced: [], posted: [], listeners: [], storage, shell };
  const location = {
    href,
    origin: origin ?? new URL(href).origin,
    replace: (url) => page.replaced.push(String(url)),
  };
  const sandbox = {
    URL,
    location,
    document: typeof referrer === "function" ? { get referrer() { return referrer(); } } : { referrer },
    addEventListener: (type, listener) => page.listeners.push({ type, listener }),
    postMessage: (data, targetOrigin) => page.posted.push({ to: "window", data, targetOrigin }),
  };
  if (storage === "refused") {
    Object.defineProperty(sandbox, "sessionStorage", {
      get() {
        throw new Error("SecurityError");
      },
    });
  } else {
    sandbox.sessionStorage = storage;
  }
  if (api !== undefined) sandbox.__VIREL_SHELL__ = api;
  if (panelUrl !== undefined) sandbox.__VL_PANEL_URL = panelUrl;
  page.context = vm.createContext(sandbox);
  vm.runInContext("var window = globalThis, self = globalThis;", page.context);
  vm.runInContext("(top, now) => { globalThis.top = top ? globalThis : {}; Date.now = () => now; }",
    page.context)(top, now);
  page.run = (text = SCRIPTS) => vm.runInContext(text, page.context);
  page.global = (name) => vm.runInContext(name, page.context);
  page.messageListeners = () => page.listeners.filter((l) => l.type === "message");
  // Delivers a message event to the page's listeners, as the engine does after postMessage.
  page.deliver = (data, eventOrigin, source) => {
    for (const { listener } of page.messageListeners()) listener({ data, origin: eventOrigin, source });
  };
  return page;
}

// Lets pending promise reactions run.
export const settle = () => new Promise((resolve) => setImmediate(resolve));

// A window that posts messages into the page, recording what the page posts back to it.
export function fakeSource(page) {
  return {
    postMessage: (data, targetOrigin) => page.posted.push({ to: "source", data, targetOrigin }),
  };
}
