"""Hostile arguments from the page for every command the shell answers itself: wrong types,
missing keys, huge strings, deep nesting and bodies that are no object. None may crash or hang
the shell, and none may make a file outside the folders the shell writes to."""

from __future__ import annotations

import json
import os
from pathlib import Path

import harness
from harness import BUILT_IN_START

# Each command with the keys it reads. The two forget commands, whose sign-out resets the page
# (the shell's own watcher follows the new stamp), come on their own at the end;
# virel_update_install comes first, while no download is under way.
COMMANDS = {
    "virel_update_install": [],
    "tts_available": [],
    "tts_speak": ["text", "lang", "rate"],
    "tts_stop": [],
    "virel_gate_open": [],
    "virel_gate_show": [],
    "virel_app_ready": [],
    "virel_window_ctl": ["op", "width", "height"],
    "virel_open_window": ["url", "width", "height", "label", "title"],
    "virel_open_app_window": ["url"],
    "virel_update_begin": ["filename", "total"],
    "virel_update_chunk": ["data"],
    "virel_signin_state": [],
    "virel_signin_mint": ["access"],
    "virel_signin_share": ["ticket"],
    "kova_devtools": [],
    "kova_private_window": [],
    "kova_set_options": [],
}

# Values put under one key, every other key left out.
WRONG_VALUES = [1, -1, 0.5, 1e300, 18446744073709551616, True, None, [], {}, "", "x",
                [1, "a"], {"a": {"b": []}}, "\u0000", "\ud7ff\ue000"]
# Names that try to leave the download folder.
ESCAPING_NAMES = ["../../../../reliability-marker.deb", "..\\..\\reliability-marker.exe",
                  "/etc/reliability-marker.msi", "~/reliability-marker.AppImage",
                  "reliability-marker.deb/../../x.deb", "%2e%2e%2freliability-marker.deb"]
HUGE = 4 << 20  # characters in a huge string
DEEP = 100_000  # nesting depth

# Builds each body in the page, so that huge ones never travel through the control channel,
# and sends it to the page-command scheme as the page API would. Every call must settle.
BARRAGE = """
  const cases = %s;
  const HUGE = %d, DEEP = %d;
  const deep = "[".repeat(DEEP) + "]".repeat(DEEP);
  const huge = '"' + "a".repeat(HUGE) + '"';
  const out = {settled: 0, rejected: 0, hung: []};
  for (const c of cases) {
    let body;
    if (c.body !== undefined) body = c.body === "deep" ? deep : c.body;
    else if (c.kind === "huge") body = '{"' + c.key + '":' + huge + "}";
    else if (c.kind === "deep") body = '{"' + c.key + '":' + deep + "}";
    else body = JSON.stringify(c.key === null ? {} : {[c.key]: c.value});
    const call = fetch("ipc://localhost/" + encodeURIComponent(c.cmd), {
      method: "POST", body, headers: {"Content-Type": "text/plain;charset=UTF-8"}});
    const timer = new Promise((r) => setTimeout(() => r("hung"), 20000));
    const got = await Promise.race([call.then((r) => r.ok ? "ok" : "rejected",
                                              () => "failed"), timer]);
    if (got === "hung") out.hung.push(c.cmd + " " + (c.key || c.body));
    else { out.settled++; if (got !== "ok") out.rejected++; }
  }
  return out;
"""


def cases() -> list[dict]:
    out = []
    for cmd, keys in COMMANDS.items():
        out.append({"cmd": cmd, "key": None})
        for body in ("[]", "5", "null", '"text"', "not json", "", "{", "deep"):
            out.append({"cmd": cmd, "body": body})
        for key in keys or ["unknown"]:
            out += [{"cmd": cmd, "key": key, "value": v} for v in WRONG_VALUES]
            out += [{"cmd": cmd, "key": key, "kind": k} for k in ("huge", "deep")]
    out += [{"cmd": "virel_update_begin", "key": "filename", "value": n} for n in ESCAPING_NAMES]
    return out


def files_under(root: Path) -> set[Path]:
    return {p for p in root.rglob("*") if p.is_file()}


def test_hostile_arguments_from_the_page(tmp_path, start_shell, platform, figures):
    env_dir = tmp_path / "env"
    store = tmp_path / "store"
    shell = start_shell(env={"VIREL_SIGNIN_DIR": str(store)})
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    before = files_under(env_dir)

    table = cases()
    got = platform.run_js(BARRAGE % (json.dumps(table), HUGE, DEEP), href_prefix=BUILT_IN_START,
                          top=True, timeout=600)
    assert got["hung"] == []
    assert got["settled"] == len(table)

    # The page reset of forget_here may take the page away before it answers.
    after_seq = platform.last_agent_seq()
    ends = [(cmd, args) for cmd in ("virel_signin_forget", "virel_signin_forget_here")
            for args in ({"x": "a" * 1000}, [1], {"deep": json.loads("[" * 500 + "]" * 500)})]
    for cmd, args in ends:
        try:
            platform.invoke(cmd, args, href_prefix=BUILT_IN_START,
                            top=True, timeout=20)
        except harness.PageUnloaded:
            pass
        platform.wait_agent(href_prefix=BUILT_IN_START, top=True, after=after_seq, timeout=30)
        after_seq = platform.last_agent_seq()
    assert shell.alive
    assert platform.invoke("virel_app_ready", href_prefix=BUILT_IN_START, top=True) == {"ok": None}

    # New files only in the download folder, the sign-in store and the engine's own data.
    allowed = [env_dir / "tmp" / "virel-update", store, env_dir / "home" / ".local" / "share",
               env_dir / "home" / ".cache", env_dir / "runtime"]
    new = files_under(env_dir) - before
    stray = [p for p in new if not any(p.is_relative_to(a) for a in allowed)]
    assert stray == []
    markers = set(Path(os.environ["VIREL_SANDBOX_DIR"]).rglob("*reliability-marker*"))
    markers |= set(tmp_path.rglob("*reliability-marker*"))
    assert all(p.parent == env_dir / "tmp" / "virel-update" for p in markers), markers
    figures["page inputs"] += len(table) + len(ends)
