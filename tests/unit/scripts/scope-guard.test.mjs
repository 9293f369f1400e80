import { test } from "node:test";
import assert from "node:assert/strict";
import { FakeStorage, GUARD, SCRIPTS, START, makePage } from "./page.mjs";

const LAUNCHER = "https://app.virel.test/";
const T0 = 1_700_000_000_000;
const KEY = "virel.scope.bounce";

// One page load of the launcher in a window whose session storage is `storage`.
function loadLauncher({ storage, now = T0, href = LAUNCHER, ...rest } = {}) {
  const page = makePage({ href, panelUrl: START, storage, now, ...rest });
  assert.doesNotThrow(() => page.run());
  return page;
}

const record = (storage) => JSON.parse(storage.items.get(KEY));

test("a launcher page goes back to the start address once per load", () => {
  const storage = new FakeStorage();
  const page = loadLauncher({ storage });
  assert.deepEqual(page.replaced, [START]);
  assert.deepEqual(record(storage), { n: 1, t: T0 });
});

test("bounces within 15 seconds of each other stop after three", () => {
  const storage = new FakeStorage();
  const made = [0, 5_000, 10_000, 14_000].map((dt) => loadLauncher({ storage, now: T0 + dt }).replaced.length);
  assert.deepEqual(made, [1, 1, 1, 0]);
  assert.deepEqual(record(storage), { n: 3, t: T0 + 10_000 });

  // After 16 seconds of quiet the count starts again.
  const later = T0 + 10_000 + 16_000;
  assert.deepEqual(loadLauncher({ storage, now: later }).replaced, [START]);
  assert.deepEqual(record(storage), { n: 1, t: later });
});

test("the stored record decides the count", () => {
  const cases = [
    // [stored value, bounce made, n stored afterwards]
    [{ n: 3, t: T0 - 14_999 }, false, 3],
    [{ n: 3, t: T0 - 15_000 }, true, 1],
    [{ n: 2, t: T0 - 1 }, true, 3],
    [{ n: 2.9, t: T0 }, true, 3],
    [{ n: 7, t: T0 }, false, 7],
    [{ n: "5", t: T0 }, true, 1],
    [{ n: 5, t: String(T0) }, true, 1],
    [{ n: 5 }, true, 1],
    [[3, T0], true, 1],
    [null, true, 1],
    [42, true, 1],
  ];
  for (const [stored, bounced, n] of cases) {
    const storage = new FakeStorage({ [KEY]: JSON.stringify(stored) });
    const page = loadLauncher({ storage });
    const label = JSON.stringify(stored);
    assert.deepEqual(page.replaced, bounced ? [START] : [], label);
    assert.equal(record(storage).n, n, label);
  }
});

test("without usable session storage the count travels in the address", () => {
  const withCount = (n) => `${START}&vlb=${n}`;
  const cases = [
    // [storage, current address, where the guard goes]
    ["refused", LAUNCHER, [withCount(1)]],
    ["refused", `${LAUNCHER}?vlb=1`, [withCount(2)]],
    ["refused", `${LAUNCHER}?vlb=2`, []],
    ["refused", `${LAUNCHER}?lang=fa&vlb=1`, [withCount(2)]],
    ["refused", `${LAUNCHER}?vlb=01x`, [withCount(2)]],
    ["refused", `${LAUNCHER}?xvlb=5`, [withCount(1)]],
    ["refused", `${LAUNCHER}#?vlb=7`, []],
    ["refused", `${LAUNCHER}?vlb=abc&vlb=1`, [withCount(2)]],
    [new FakeStorage({}, ["get"]), LAUNCHER, [withCount(1)]],
    [new FakeStorage({}, ["set"]), `${LAUNCHER}?vlb=1`, [withCount(2)]],
    // A record that is not JSON is no record to trust.
    [new FakeStorage({ [KEY]: "{not json" }), LAUNCHER, [withCount(1)]],
  ];
  for (const [storage, href, expected] of cases) {
    assert.deepEqual(loadLauncher({ storage, href }).replaced, expected, href);
  }
});

test("the address counter replaces a count the start address already carries", () => {
  const page = loadLauncher({ storage: "refused", panelUrl: `${START}&vlb=9` });
  assert.deepEqual(page.replaced, [`${START}&vlb=1`]);
});

test("the guard stays still when it has nothing to act on", () => {
  const throwing = () => {
    throw new Error("denied");
  };
  const cases = [
    ["a frame", { top: false }],
    ["no panel address", { panelUrl: undefined }],
    ["an empty panel address", { panelUrl: "" }],
    ["a panel address that is no string", { panelUrl: { toString: () => START } }],
    ["the own panel", { href: START }],
    ["a page on another panel without a launcher referrer", { href: "https://app.virel.test/app/other" }],
    ["an unreadable referrer", { href: "https://app.virel.test/app/other", referrer: throwing }],
  ];
  for (const [label, options] of cases) {
    const storage = new FakeStorage();
    const page = makePage({ href: LAUNCHER, panelUrl: START, storage, ...options });
    assert.doesNotThrow(() => page.run(), label);
    assert.deepEqual(page.replaced, [], label);
    assert.equal(storage.touched, 0, label);
  }
});

test("a page reached from the launcher under another panel is sent back", () => {
  const page = loadLauncher({
    storage: new FakeStorage(),
    href: "https://app.virel.test/app/other",
    referrer: "https://app.virel.test/home",
  });
  assert.deepEqual(page.replaced, [START]);
});

test("injecting the scripts twice installs them once", () => {
  const storage = new FakeStorage();
  const page = makePage({ href: LAUNCHER, panelUrl: START, storage });
  page.run();
  page.run();
  assert.equal(page.messageListeners().length, 1);
  assert.deepEqual(page.replaced, [START]);
  assert.equal(record(storage).n, 1);
  assert.equal(page.global("__VL_SCOPE_GUARD__"), true);
});

test("a page that already has the guard keeps its own target function", () => {
  const page = makePage({ href: LAUNCHER, panelUrl: START });
  page.global("window.__VL_SCOPE_GUARD__ = 1; window.__vlScopeTarget = 'page'");
  page.run(GUARD);
  assert.equal(page.global("__vlScopeTarget"), "page");
  assert.deepEqual(page.replaced, []);
});

test("a location that refuses to move is no error for the page", () => {
  const page = makePage({ href: LAUNCHER, panelUrl: START });
  page.global("location.replace = () => { throw new Error('blocked'); }");
  assert.doesNotThrow(() => page.run(SCRIPTS));
});
