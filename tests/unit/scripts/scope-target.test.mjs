import { test } from "node:test";
import assert from "node:assert/strict";
import { makePage, START } from "./page.mjs";

// The guard's pure target function as the page sees it.
function loadScopeTarget() {
  const page = makePage({ top: false });
  page.run();
  return page.global("__vlScopeTarget");
}

const P = "https://app.virel.test";

test("scopeTarget sends launcher pages back and leaves everything else alone", () => {
  const scopeTarget = loadScopeTarget();
  const cases = [
    // [start, here, referrer, expected]
    [START, `${P}/`, "", START],
    [START, P, "", START],
    [START, `${P}:443/`, "", START],
    [START, `${P}/index.html`, "", START],
    [START, `${P}/index.htm`, "", START],
    [START, `${P}/home`, "", START],
    [START, `${P}/home/`, "", ""],
    [START, `${P}/Home`, "", ""],
    [START, `${P}/index.php`, "", ""],
    [START, `${P}/#top`, "", START],
    [START, `${P}/?lang=fa`, "", START],
    [START, `${P}/?NEXT=1`, "", START],
    // Keys that mean the launcher is doing something on purpose, with or without a value.
    [START, `${P}/?next=/app/other`, "", ""],
    [START, `${P}/?next`, "", ""],
    [START, `${P}/?x=1&next=`, "", ""],
    [START, `${P}/?n%65xt=1`, "", ""],
    [START, `${P}/?auth=1`, "", ""],
    [START, `${P}/?redirect=1`, "", ""],
    [START, `${P}/?share=1`, "", ""],
    [START, `${P}/?virel_sso=1`, "", ""],
    [START, `${P}/?signin`, "", ""],
    [START, `${P}/?login`, "", ""],
    [START, `${P}/home?ticket=abc`, "", ""],
    // The own panel and what lies below it.
    [START, `${P}/app/mapquill`, "", ""],
    [START, `${P}/app/mapquill?standalone=1`, `${P}/`, ""],
    [START, `${P}/app/mapquill/`, "", ""],
    [START, `${P}/app/mapquill/settings`, `${P}/`, ""],
    // Another panel whose name merely begins with the own one counts only from the launcher.
    [START, `${P}/app/mapquillx`, "", ""],
    [START, `${P}/app/mapquillx`, `${P}/`, START],
    [START, `${P}/app/mapquillx`, `${P}/home`, START],
    [START, `${P}/app/mapquillx`, `${P}/app/other`, ""],
    [START, `${P}/app/mapquillx`, "https://www.virel.test/", ""],
    [START, `${P}/app/other`, `${P}/home?x=1`, START],
    [START, `${P}/app/other`, "not an address", ""],
    [START, `${P}/app/other?next=1`, `${P}/home`, ""],
    [START, `${P}/api/sso/session`, "", ""],
    [START, `${P}/api/sso/session`, `${P}/`, START],
    // Other origins, however close.
    [START, "https://www.virel.test/", "", ""],
    [START, "http://app.virel.test/", "", ""],
    [START, `${P}:8443/`, "", ""],
    [START, "https://evil.example/", `${P}/`, ""],
    // Start addresses that name no panel, or the browser panel, never bounce.
    [`${P}/app/browser`, `${P}/`, "", ""],
    [`${P}/app/browser/tab`, `${P}/`, "", ""],
    [`${P}/`, `${P}/`, "", ""],
    [`${P}/app/`, `${P}/`, "", ""],
    [`${P}/app//mapquill`, `${P}/`, "", ""],
    [`${P}/apps/mapquill`, `${P}/`, "", ""],
    // The own panel path ends at the next slash of the start address.
    [`${P}/app/mapquill/deep/page`, `${P}/app/mapquill/other`, "", ""],
    [`${P}/app/mapquill/deep/page`, `${P}/`, "", `${P}/app/mapquill/deep/page`],
    // The start address comes back as its parser serialises it.
    ["HTTPS://APP.virel.test:443/app/mapquill#map", `${P}/`, "", `${P}/app/mapquill#map`],
    [`${P}/app/ma p`, `${P}/`, "", `${P}/app/ma%20p`],
    // Addresses that do not parse, and opaque origins, which are never the same origin.
    ["not an address", `${P}/`, "", ""],
    [START, "", "", ""],
    [START, "/home", "", ""],
    ["virel://x/app/mapquill", "virel://x/", "", ""],
  ];
  for (const [start, here, referrer, expected] of cases) {
    assert.equal(scopeTarget(start, here, referrer), expected, `${start} | ${here} | ${referrer}`);
  }
});

test("scopeTarget touches nothing, so page code may call it", () => {
  const page = makePage({ top: false, storage: "refused" });
  page.run();
  const scopeTarget = page.global("__vlScopeTarget");
  assert.equal(scopeTarget(START, `${P}/`, ""), START);
  assert.deepEqual(page.replaced, []);
});
