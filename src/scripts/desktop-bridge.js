/* Virel desktop bridge: answers the panel's speech messages with the shell's speech commands.
 * It must never disturb the page, so every failure ends its work in silence. */
(function () {
  "use strict";

  var PLATFORM_DOMAIN = "@VIREL_PLATFORM_DOMAIN@";
  var MAX_TEXT = 400;
  var nativeTtsProbed = false;
  var nativeTtsAvailable = false;

  function ignore() {}

  function isTrustedOrigin(origin) {
    try {
      if (origin === String(window.location.origin)) return true;
      var host = new URL(origin).hostname;
      return (
        host === PLATFORM_DOMAIN ||
        host.endsWith("." + PLATFORM_DOMAIN) ||
        host === "localhost" ||
        host === "127.0.0.1"
      );
    } catch (e) {
      return false;
    }
  }

  function invoke(cmd, args) {
    try {
      var api = window.__VIREL_SHELL__;
      if (!api || !api.core || typeof api.core.invoke !== "function") return null;
      return api.core.invoke(cmd, args);
    } catch (e) {
      return null;
    }
  }

  // Fire and forget, yet a failing command must not surface as an unhandled rejection.
  function invokeQuietly(cmd, args) {
    var result = invoke(cmd, args);
    try {
      if (result && typeof result.then === "function") result.then(ignore, ignore);
    } catch (e) {}
  }

  function probeNativeTts() {
    // A second probe while the first is pending gets the answer known so far, which is false.
    if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
    nativeTtsProbed = true;
    var result = invoke("tts_available", {});
    try {
      if (result !== null && result !== undefined && typeof result.then === "function") {
        return Promise.resolve(
          result.then(
            function (answer) {
              nativeTtsAvailable = Boolean(answer);
              return nativeTtsAvailable;
            },
            function () {
              nativeTtsAvailable = false;
              return false;
            }
          )
        );
      }
    } catch (e) {}
    nativeTtsAvailable = false;
    return Promise.resolve(false);
  }

  // Never splits a surrogate pair: half a character is not valid text, and the shell would
  // refuse the whole request.
  function cutText(text) {
    var end = MAX_TEXT;
    var last = text.charCodeAt(end - 1);
    var next = text.charCodeAt(end);
    if (last >= 0xd800 && last <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) end--;
    return text.slice(0, end);
  }

  function speak(data) {
    var text = typeof data.text === "string" ? cutText(data.text).trim() : "";
    if (text === "") return;
    var lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    probeNativeTts().then(function (available) {
      if (available) invokeQuietly("tts_speak", { text: text, lang: lang, rate: rate });
    }, ignore);
  }

  function answerPing(event) {
    var source = event.source;
    var origin = event.origin;
    probeNativeTts().then(function (available) {
      if (!available) return;
      try {
        (source || window).postMessage(
          { type: "virel.tts.pong" },
          origin === "null" ? "*" : origin
        );
      } catch (e) {}
    }, ignore);
  }

  function onMessage(event) {
    try {
      var data = event.data;
      if (!data || typeof data.type !== "string" || data.type.indexOf("virel.tts.") !== 0) return;
      if (!isTrustedOrigin(event.origin)) return;
      if (data.type === "virel.tts.speak") {
        speak(data);
      } else if (data.type === "virel.tts.stop") {
        if (nativeTtsAvailable === true) invokeQuietly("tts_stop", {});
      } else if (data.type === "virel.tts.ping") {
        answerPing(event);
      }
    } catch (e) {}
  }

  try {
    if (window.__VIREL_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__VIREL_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VIREL_DESKTOP__ = true;
    window.addEventListener("message", onMessage);
  } catch (e) {}
})();
