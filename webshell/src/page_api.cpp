// The page API: a small script that every page gets at document start. Commands are posted to
// the page-command scheme; replies come back as the fetch's answer. Events arrive as calls
// into a hidden deliverer that the shell evaluates in the page.
#include <webshell/context.h>
#include <webshell/json.h>

namespace webshell {

namespace {
// Holds the tail of a function that installs the API object under the chosen name and stops when
// the window already owns that name. Every call goes through invoke, which posts JSON or raw bytes
// and settles with the parsed reply or an error text. listen files the handler under its own
// number before it posts, so an event that overtakes the reply still finds it; the shell's id is
// tied to that number when the reply arrives. deliver finds handlers by number and checks the
// event name, and unlisten forgets both entries before telling the shell.
constexpr std::string_view kBody = R"JS(
  if (Object.prototype.hasOwnProperty.call(window, name)) return;
  // Taken now, so that page scripts that replace them later cannot see the calls.
  const post = window.fetch.bind(window);
  const toJson = JSON.stringify;
  const parse = JSON.parse;
  const endpoint = "ipc://localhost/";

  function invoke(command, args) {
    let url = endpoint + encodeURIComponent(String(command));
    let body;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      url += "?bytes";
      body = args;
    } else {
      body = toJson(args === undefined ? {} : args);
    }
    // Always plain text to the shell: a simple request, so no preflight is needed.
    const headers = { "Content-Type": "text/plain;charset=UTF-8" };
    return post(url, { method: "POST", body, headers }).then(
      (reply) => reply.text().then(
        (text) => reply.ok ? parse(text) : Promise.reject(text), transportFailed),
      transportFailed);
  }

  // A failed transport rejects with text too, like every other failure.
  function transportFailed(failure) {
    return Promise.reject(String(failure && failure.message || failure));
  }

  const handlers = new Map();  // the page's callback number -> {event, handler}
  const ofListener = new Map();  // the shell's listener id -> callback number
  let nextHandler = 1;

  function unlisten(event, eventId) {
    const handler = ofListener.get(eventId);
    ofListener.delete(eventId);
    handlers.delete(handler);
    return invoke("plugin:event|unlisten", { event, eventId });
  }

  function listen(event, handler) {
    // The shell delivers events into the top frame only; a listener elsewhere would never run.
    if (window !== window.top) {
      return Promise.reject("event listeners are available in the top frame only");
    }
    const number = nextHandler++;
    handlers.set(number, { event, handler });
    return invoke("plugin:event|listen", { event, handler: number }).then(
      (eventId) => {
        ofListener.set(eventId, number);
        return () => unlisten(event, eventId);
      },
      (failure) => {
        handlers.delete(number);
        throw failure;
      });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event, payload });
  }

  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", { target, event, payload });
  }

  Object.defineProperty(window, "__webshell_ipc__", {
    value: Object.freeze({
      deliver(event, payload, targets) {
        for (const [number, id] of targets) {
          const entry = handlers.get(number);
          if (entry && entry.event === event) entry.handler({ event, id, payload });
        }
      },
    }),
  });
  Object.defineProperty(window, name, {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({ listen, unlisten, emit, emitTo }),
    }),
  });
})();
)JS";
}  // namespace

// Puts the function's opening and the name in front of kBody, whose last line closes and calls
// that function, so the two must stay in step. The name is dumped as an ASCII-only JSON string,
// which is also a valid script literal: a quote or backslash in it is escaped and cannot end the
// literal. For example, the name a"b gives const name = "a\"b"; in the script.
std::string page_api_script(std::string_view global_name) {
  return "(function () {\n  \"use strict\";\n  const name = " +
         Json(std::string(global_name)).dump(-1, ' ', true) + ";" + std::string(kBody);
}

}  // namespace webshell
