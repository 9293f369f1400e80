import { test } from "node:test";
import assert from "node:assert/strict";
import { BRIDGE, fakeShell, fakeSource, makePage, settle } from "./page.mjs";

const PAGE = "https://app.virel.test/app/mapquill";
const OWN = "https://app.virel.test";

function bridgePage({ available = true, href = PAGE, origin, ...rest } = {}) {
  const shell = fakeShell({ available, ...rest });
  const page = makePage({ href, origin, shell });
  page.run(BRIDGE);
  return page;
}

const plain = (value) => JSON.parse(JSON.stringify(value));
const spoken = (page) => page.shell.calls.filter((c) => c.cmd === "tts_speak").map((c) => c.args);

test("the bridge marks the page and listens once", () => {
  const page = bridgePage();
  assert.equal(page.global("__VIREL_DESKTOP__"), true);
  assert.equal(page.global("__VIREL_DESKTOP_BRIDGE_INSTALLED__"), true);
  page.run(BRIDGE);
  assert.equal(page.messageListeners().length, 1);

  const preset = makePage({ shell: fakeShell() });
  preset.global("window.__VIREL_DESKTOP_BRIDGE_INSTALLED__ = true");
  preset.run(BRIDGE);
  assert.equal(preset.messageListeners().length, 0);
});

test("speech is taken from the page's own origin, the platform's domain and loopback only", async () => {
  const cases = [
    // [page origin, message origin, accepted]
    [PAGE, OWN, true],
    [PAGE, "https://virel.test", true],
    [PAGE, "http://sub.virel.test", true],
    [PAGE, "https://a.b.virel.test:8443", true],
    [PAGE, "http://localhost:5173", true],
    [PAGE, "https://localhost", true],
    [PAGE, "http://127.0.0.1:9", true],
    [PAGE, "https://evilvirel.test", false],
    [PAGE, "https://virel.test.evil.example", false],
    [PAGE, "https://other.example", false],
    [PAGE, "http://[::1]", false],
    [PAGE, "null", false],
    [PAGE, "", false],
    [PAGE, "not an origin", false],
    [PAGE, undefined, false],
    // A page on a foreign host still trusts itself.
    ["https://other.example/x", "https://other.example", true],
    // An opaque page trusts only opaque senders, such as itself.
    ["about:blank", "null", true],
  ];
  for (const [href, origin, accepted] of cases) {
    const page = bridgePage({ href });
    page.deliver({ type: "virel.tts.speak", text: "salam" }, origin);
    await settle();
    assert.equal(spoken(page).length, accepted ? 1 : 0, `${href} <- ${origin}`);
  }
});

test("speak cuts, trims and defaults its fields", async () => {
  const a400 = "a".repeat(400);
  const cases = [
    // [message fields, text, lang, rate]; null text: nothing is spoken or probed.
    [{ text: "a".repeat(500) }, a400, "fa-IR", 1],
    [{ text: "  salam \n" }, "salam", "fa-IR", 1],
    [{ text: " ".repeat(398) + "abcd" }, "ab", "fa-IR", 1],
    [{ text: "😀".repeat(250) }, "😀".repeat(200), "fa-IR", 1],
    [{ text: "a" + "😀".repeat(250) }, "a" + "😀".repeat(199), "fa-IR", 1],
    [{ text: "a".repeat(399) + "\ud83d" }, "a".repeat(399) + "\ud83d", "fa-IR", 1],
    [{ text: " \t\n\u00a0\u3000" }, null],
    [{ text: "" }, null],
    [{ text: 5 }, null],
    [{}, null],
    [{ text: "x", lang: "" }, "x", "", 1],
    [{ text: "x", lang: "en-US" }, "x", "en-US", 1],
    [{ text: "x", lang: 7 }, "x", "fa-IR", 1],
    [{ text: "x", lang: null }, "x", "fa-IR", 1],
    [{ text: "x", rate: 2 }, "x", "fa-IR", 2],
    [{ text: "x", rate: 0.5 }, "x", "fa-IR", 0.5],
    [{ text: "x", rate: 0 }, "x", "fa-IR", 1],
    [{ text: "x", rate: -1 }, "x", "fa-IR", 1],
    [{ text: "x", rate: 2.5 }, "x", "fa-IR", 1],
    [{ text: "x", rate: NaN }, "x", "fa-IR", 1],
    [{ text: "x", rate: Infinity }, "x", "fa-IR", 1],
    [{ text: "x", rate: "1.5" }, "x", "fa-IR", 1],
  ];
  for (const [fields, text, lang, rate] of cases) {
    const page = bridgePage();
    page.deliver({ type: "virel.tts.speak", ...fields }, OWN);
    await settle();
    const label = JSON.stringify(fields);
    if (text === null) {
      assert.deepEqual(page.shell.calls, [], label);
    } else {
      assert.deepEqual(page.shell.commands(), ["tts_available", "tts_speak"], label);
      assert.deepEqual(spoken(page), [{ text, lang, rate }], label);
    }
  }
});

test("the first probe is final for the page", async () => {
  const cases = [
    // [answer to tts_available, speeches made of two]
    [true, 2],
    [1, 2],
    [false, 0],
    ["reject", 0],
  ];
  for (const [available, count] of cases) {
    const page = bridgePage({ available });
    page.deliver({ type: "virel.tts.speak", text: "one" }, OWN);
    await settle();
    page.deliver({ type: "virel.tts.speak", text: "two" }, OWN);
    await settle();
    assert.equal(page.shell.commands().filter((c) => c === "tts_available").length, 1);
    assert.equal(spoken(page).length, count, String(available));
  }
});

test("a page without a usable shell API gets no speech and no pong", async () => {
  const cases = [
    ["no API", undefined],
    ["no core", {}],
    ["no invoke", { core: {} }],
    ["invoke that throws", { core: { invoke: () => { throw new Error("x"); } } }],
    ["invoke without a promise", { core: { invoke: () => true } }],
    ["invoke with a null answer", { core: { invoke: () => null } }],
  ];
  for (const [label, api] of cases) {
    const page = makePage({ api });
    page.run(BRIDGE);
    const source = fakeSource(page);
    assert.doesNotThrow(() => {
      page.deliver({ type: "virel.tts.ping" }, OWN, source);
      page.deliver({ type: "virel.tts.speak", text: "x" }, OWN, source);
    }, label);
    await settle();
    assert.deepEqual(page.posted, [], label);
  }
});

test("a ping is answered with a pong only when speech is available", async () => {
  const cases = [
    // [page, message origin, with a source, answer, expected posts]
    [PAGE, OWN, true, true, [{ to: "source", targetOrigin: OWN }]],
    [PAGE, "http://localhost:3000", true, true, [{ to: "source", targetOrigin: "http://localhost:3000" }]],
    [PAGE, OWN, false, true, [{ to: "window", targetOrigin: OWN }]],
    ["about:blank", "null", true, true, [{ to: "source", targetOrigin: "*" }]],
    [PAGE, OWN, true, false, []],
    [PAGE, OWN, true, "reject", []],
    [PAGE, "https://other.example", true, true, []],
  ];
  for (const [href, origin, withSource, available, expected] of cases) {
    const page = bridgePage({ href, available });
    page.deliver({ type: "virel.tts.ping" }, origin, withSource ? fakeSource(page) : null);
    await settle();
    const label = `${origin} ${withSource} ${available}`;
    assert.deepEqual(
      page.posted.map(({ to, targetOrigin }) => ({ to, targetOrigin })),
      expected,
      label,
    );
    for (const post of page.posted) assert.deepEqual(plain(post.data), { type: "virel.tts.pong" });
  }
});

test("a source that cannot be posted to is no error for the page", async () => {
  const page = bridgePage();
  const source = { postMessage: () => { throw new Error("detached"); } };
  page.deliver({ type: "virel.tts.ping" }, OWN, source);
  await settle();
  assert.deepEqual(page.posted, []);
});

test("a ping and a speak at the same moment: the speak is not spoken", async () => {
  const page = bridgePage({ available: "pending" });
  const source = fakeSource(page);
  page.deliver({ type: "virel.tts.ping" }, OWN, source);
  page.deliver({ type: "virel.tts.speak", text: "too early" }, OWN, source);
  await settle();
  page.shell.answer(true);
  await settle();
  assert.deepEqual(page.shell.commands(), ["tts_available"]);
  assert.equal(page.posted.length, 1);

  page.deliver({ type: "virel.tts.speak", text: "now" }, OWN, source);
  await settle();
  assert.deepEqual(spoken(page), [{ text: "now", lang: "fa-IR", rate: 1 }]);
});

test("stop acts only once speech is known to be available", async () => {
  const stop = { type: "virel.tts.stop" };
  const cases = [
    // [answer to the first probe, stop while the probe is pending, stop after]
    [true, [], ["tts_stop"]],
    [false, [], []],
  ];
  for (const [available, whilePending, after] of cases) {
    const page = bridgePage({ available: "pending" });
    page.deliver(stop, OWN);
    await settle();
    assert.deepEqual(page.shell.calls, [], "before any probe");
    page.deliver({ type: "virel.tts.ping" }, OWN);
    page.deliver(stop, OWN);
    await settle();
    assert.deepEqual(page.shell.commands().slice(1), whilePending);
    page.shell.answer(available);
    await settle();
    page.deliver(stop, OWN);
    await settle();
    assert.deepEqual(page.shell.calls.slice(1), after.map((cmd) => ({ cmd, args: {} })));
  }
});

test("other messages are ignored", async () => {
  const messages = [
    null,
    0,
    "virel.tts.speak",
    {},
    { type: 5 },
    { type: "virel.tts.pong" },
    { type: "virel.tts.other", text: "x" },
    { type: "virel.tts.SPEAK", text: "x" },
    { type: "other.virel.tts.speak", text: "x" },
    { type: "VIREL.TTS.PING" },
  ];
  const page = bridgePage();
  for (const data of messages) page.deliver(data, OWN, fakeSource(page));
  await settle();
  assert.deepEqual(page.shell.calls, []);
  assert.deepEqual(page.posted, []);
});

test("failing speech commands stay unnoticed by the page", async () => {
  const rejections = [];
  const record = (reason) => rejections.push(reason);
  process.on("unhandledRejection", record);
  try {
    const page = bridgePage({ rejectCommands: true });
    page.deliver({ type: "virel.tts.speak", text: "x" }, OWN);
    await settle();
    page.deliver({ type: "virel.tts.stop" }, OWN);
    await settle();
    await settle();
    assert.deepEqual(page.shell.commands(), ["tts_available", "tts_speak", "tts_stop"]);
  } finally {
    process.off("unhandledRejection", record);
  }
  assert.deepEqual(rejections, []);
});
