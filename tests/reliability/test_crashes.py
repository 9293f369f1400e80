"""Shells that die at the worst moment: holding the store lock, and in the middle of an
installer upload."""

from __future__ import annotations

import base64
import json
import os
import signal
import time

import pytest

import harness
import records
from harness import BUILT_IN_START

STALE_S = 20.0
LOCK_WAIT_S = 3.0


def kill_hard(prog: harness.Program) -> None:
    os.killpg(prog.pid, signal.SIGKILL)
    prog.proc.wait(10)


def test_a_shell_killed_holding_the_lock_is_taken_over_after_the_stale_age(
        tmp_path, api, keyring, start_program, shell_bin, figures):
    store = tmp_path / "store"
    env = {"VIREL_SIGNIN_DIR": str(store)}
    keyring.clear(**records.VAULT)
    records.store_record(keyring, api, "lock-holder")
    # The refresh never answers in time: the shell sits in its hand-off, holding the lock.
    api.set_fault("/api/auth/refresh", "slow", delay_s=60)
    holder = start_program([shell_bin], env, name="holder")
    harness.wait_until(lambda: api.requests("/api/auth/refresh"), 20, "the hand-off's refresh")
    lock = store / "device.lock"
    assert lock.read_text() == f"{holder.pid}\n"
    kill_hard(holder)
    api.clear_faults()
    made = lock.stat().st_mtime

    # Each next shell waits its 3 s; until the lock is 20 s old they give up, then one takes it.
    attempts = []
    while True:
        cli = start_program([shell_bin, "--virel-signout"], env, name=f"next-{len(attempts)}")
        status = cli.wait_exit(timeout=LOCK_WAIT_S + 10)
        age = time.time() - made
        attempts.append((round(age, 2), status, (cli.stdout() + cli.stderr()).strip()))
        if status == 0 or age > STALE_S + 2 * LOCK_WAIT_S:
            break
    *waited, took = attempts
    assert waited and all(s == 2 and out == "shared sign-in: sign-out failed (busy)"
                          for _, s, out in waited), attempts
    assert all(age < STALE_S + 1.5 for age, _, _ in waited), attempts
    age, status, out = took
    assert status == 0 and out == "shared sign-in: signed out (record removed)", attempts
    assert STALE_S <= age <= STALE_S + LOCK_WAIT_S + 2, attempts
    assert not lock.exists()
    assert keyring.lookup(**records.VAULT) is None
    figures["crashes"] += 1


CHUNK = base64.b64encode(os.urandom(64 * 1024)).decode()

BEGIN_AND_KEEP_SENDING = """
  const shell = window.__VIREL_SHELL__;
  await shell.core.invoke("virel_update_begin", {filename: "Setup.exe"});
  window.__vlUpload = (async () => {
    for (;;) await shell.core.invoke("virel_update_chunk", {data: %s});
  })();
  return null;
"""

BEGIN_AND_SEND = """
  const shell = window.__VIREL_SHELL__;
  await shell.core.invoke("virel_update_begin", {filename: "Setup.exe"});
  for (let i = 0; i < %d; i++) await shell.core.invoke("virel_update_chunk", {data: %s});
  return null;
"""


def address(who: str) -> str:
    return f"{BUILT_IN_START}&who={who}"


# (case, what the next shell does after the first one died uploading, its install's reply)
UPLOAD_CASES = [
    # The dying shell kept appending to the file that the next one had begun anew.
    ("appended-meanwhile", "begin-and-send", "incomplete download"),
    ("begun-again", "begin", "incomplete download"),
    ("nothing-begun", "none", "no download in progress"),
]


@pytest.mark.parametrize("case, next_does, reply", UPLOAD_CASES, ids=[c[0] for c in UPLOAD_CASES])
def test_a_shell_killed_during_an_upload_leaves_nothing_to_install(
        case, next_does, reply, tmp_path, start_shell, platform, fake_log, figures):
    first = start_shell([address("first")])
    platform.wait_agent(href_prefix=address("first"), top=True, timeout=30)
    platform.run_js(BEGIN_AND_KEEP_SENDING % json.dumps(CHUNK), href_prefix=address("first"))
    download = tmp_path / "env" / "tmp" / "virel-update" / "Setup.exe"
    harness.wait_until(lambda: download.exists() and download.stat().st_size > 0, 10,
                       "the first upload's bytes")

    second = start_shell([address("second")])
    platform.wait_agent(href_prefix=address("second"), top=True, timeout=30)
    if next_does == "begin-and-send":
        platform.run_js(BEGIN_AND_SEND % (4, json.dumps(CHUNK)), href_prefix=address("second"))
        time.sleep(0.3)  # the first shell's loop goes on appending meanwhile
        kill_hard(first)
    else:
        kill_hard(first)
        if next_does == "begin":
            platform.run_js(BEGIN_AND_SEND % (0, '""'), href_prefix=address("second"))
    got = platform.invoke("virel_update_install", href_prefix=address("second"))
    assert got == {"error": reply}
    assert second.alive
    assert fake_log.calls("xdg-open") == [] and fake_log.calls("installer") == []
    figures["crashes"] += 1
