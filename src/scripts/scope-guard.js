/* Virel scope guard: brings the window back to its own panel when the page has wandered to the
 * platform launcher's entry page. It must never disturb the page, so every failure leaves the
 * page where it is. */
(function () {
  "use strict";

  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "virel_sso", "signin", "login", "ticket"];
  var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var BOUNCE_KEY = "virel.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var MAX_BOUNCES = 3;
  var COUNTER_KEY = "vlb";
  var MAX_COUNTER_BOUNCES = 2;

  function isLauncherEntry(path) {
    return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
  }

  // Opaque origins all serialise as "null" but are never the same origin as one another.
  function sameOrigin(a, b) {
    return a.origin !== "null" && a.origin === b.origin;
  }

  function scopeTarget(start, here, referrer) {
    try {
      var startUrl = new URL(start);
      var hereUrl = new URL(here);
      if (!sameOrigin(startUrl, hereUrl)) return "";
      var panel = /^\/app\/[^\/]+/.exec(startUrl.pathname);
      if (!panel) return "";
      var panelPath = panel[0];
      if (panelPath === "/app/browser") return "";
      var path = hereUrl.pathname;
      if (path === panelPath || path.indexOf(panelPath + "/") === 0) return "";
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (hereUrl.searchParams.has(KEEP_PARAMS[i])) return "";
      }
      if (isLauncherEntry(path)) return startUrl.href;
      if (referrer) {
        var referrerUrl;
        try {
          referrerUrl = new URL(referrer);
        } catch (e) {
          return "";
        }
        if (sameOrigin(referrerUrl, startUrl) && isLauncherEntry(referrerUrl.pathname)) {
          return startUrl.href;
        }
      }
      return "";
    } catch (e) {
      return "";
    }
  }

  function bounceWithStorage(target) {
    var storage = window.sessionStorage;
    var now = Date.now();
    var count = 0;
    var stored = storage.getItem(BOUNCE_KEY);
    if (stored !== null) {
      var record = JSON.parse(stored);
      if (
        record &&
        typeof record === "object" &&
        typeof record.t === "number" &&
        now - record.t < BOUNCE_WINDOW_MS &&
        typeof record.n === "number"
      ) {
        count = record.n | 0;
      }
    }
    if (count >= MAX_BOUNCES) return;
    storage.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
    window.location.replace(target);
  }

  // Without session storage the count travels in the address itself.
  function bounceWithCounter(here, target) {
    var seen = 0;
    try {
      var match = /[?&]vlb=(\d+)/.exec(here);
      if (match) seen = Number(match[1]) | 0;
    } catch (e) {
      seen = 0;
    }
    if (seen >= MAX_COUNTER_BOUNCES) return;
    try {
      var url = new URL(target);
      url.searchParams.set(COUNTER_KEY, String(seen + 1));
      window.location.replace(url.href);
    } catch (e) {}
  }

  function run() {
    if (window.top !== window) return;
    var start = window.__VL_PANEL_URL;
    if (typeof start !== "string" || start === "") return;
    var here = String(window.location.href);
    var referrer = "";
    try {
      var raw = window.document.referrer;
      referrer = raw === undefined || raw === null ? "" : String(raw);
    } catch (e) {
      referrer = "";
    }
    var target = scopeTarget(start, here, referrer);
    if (!target) return;
    try {
      bounceWithStorage(target);
    } catch (e) {
      bounceWithCounter(here, target);
    }
  }

  try {
    if (window.__VL_SCOPE_GUARD__) return;
    window.__VL_SCOPE_GUARD__ = true;
    window.__vlScopeTarget = scopeTarget;
    run();
  } catch (e) {}
})();
