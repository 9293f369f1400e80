// Test agent: the first script of every page the stand-in platform serves. It registers with
// the server that served the page, long-polls it for scripts, runs each as an async function
// and posts the JSON result back. Its one global is __vlTestAgent; `early` holds the shell's
// globals as this page's first script saw them.
(function (label) {
  if (window.__vlTestAgent) return;
  var fetch = window.fetch.bind(window), stringify = JSON.stringify;
  var AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;
  var early = {};
  Object.getOwnPropertyNames(window).forEach(function (k) {
    if (!/^__(VL|VIREL)_/.test(k)) return;
    var v = window[k], t = typeof v;
    early[k] = t === "string" || t === "number" || t === "boolean" ? v : "(" + t + ")";
  });
  var me = (window.__vlTestAgent = { id: null, label: label, early: early });

  // PUT, not POST: the engine opens a new connection for every POST, which costs a handshake.
  function put(path, data) {
    return fetch("/__agent/" + path, {
      method: "PUT", body: typeof data === "string" ? data : stringify(data), cache: "no-store",
      credentials: "omit",
    });
  }
  function run(job) {
    Promise.resolve()
      .then(function () { return new AsyncFunction(job.script)(); })
      .then(function (v) {
        try { return stringify({ value: v === undefined ? null : v }); }
        catch (e) { return stringify({ error: "result is not JSON: " + String(e) }); }
      }, function (e) { return stringify({ error: String(e) }); })
      .then(function (out) {
        put("result?id=" + me.id + "&job=" + job.job, out).catch(function () {});
      });
  }
  async function loop() {
    for (;;) {
      try {
        if (!me.id) {
          var info = { href: location.href, label: label, top: window === window.top,
                       name: window.name, early: early };
          me.id = (await (await put("register", info)).json()).id;
        }
        var r = await put("poll?id=" + me.id, { href: location.href });
        if (r.status === 410) me.id = null;
        else if (r.status === 200) run(await r.json());
      } catch (e) {
        await new Promise(function (res) { setTimeout(res, 200); });
      }
    }
  }
  addEventListener("pagehide", function () {
    if (me.id) navigator.sendBeacon("/__agent/bye?id=" + me.id, "");
  });
  addEventListener("pageshow", function (e) { if (e.persisted) me.id = null; });
  loop();
})(__LABEL__);
