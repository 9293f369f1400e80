"""Eight processes of one user sign in, adopt and sign out against one store directory and one
keyring at once, while a watcher reads the stored record and the sign-out stamp outside the
lock as another shell would."""

from __future__ import annotations

import json
import threading
import time
from pathlib import Path

import harness
import records

PROCESSES = 8
OPS = 50
WORDS = {
    "mint": {"true", "busy", "refused", "no-vault", "unavailable", "bad-reply", "bad-token"},
    "adopt": {"true", "busy", "refused", "no-vault", "unavailable", "bad-reply", "bad-ticket"},
    "signout": {"removed", "no-record", "busy", "no-vault"},
}


class Watcher:
    """Reads the record (through secret-tool) and the stamp file until stopped."""

    def __init__(self, keyring: harness.Keyring, store: Path):
        self.keyring, self.stamp = keyring, store / "signed-out-at"
        self.records: list[str | None] = []
        self.stamps: list[int] = []
        self.empty_stamp_reads = 0
        self.stop = threading.Event()
        self.threads = [threading.Thread(target=self.read_records, daemon=True),
                        threading.Thread(target=self.read_stamps, daemon=True)]
        for t in self.threads:
            t.start()

    def read_records(self) -> None:
        while not self.stop.is_set():
            self.records.append(self.keyring.lookup(**records.VAULT))

    def read_stamps(self) -> None:
        while not self.stop.is_set():
            try:
                text = self.stamp.read_text()
            except FileNotFoundError:
                text = None
            if text is not None:
                if text.strip():
                    value = int(text)
                    if not self.stamps or self.stamps[-1] != value:
                        self.stamps.append(value)
                else:
                    self.empty_stamp_reads += 1  # between the truncation and the write
            time.sleep(0.0002)

    def finish(self) -> None:
        self.stop.set()
        for t in self.threads:
            t.join(30)


def test_eight_processes_share_one_store(tmp_path, driver, keyring, figures):
    store = tmp_path / "store"
    keyring.clear(**records.VAULT)
    watcher = Watcher(keyring, store)
    started = time.monotonic()
    try:
        procs = [driver(store, OPS, seed, f"user-{seed}") for seed in range(1, PROCESSES + 1)]
        for p in procs:
            assert p.wait_exit(timeout=300) == 0, p.stderr()
    finally:
        watcher.finish()
    took = time.monotonic() - started

    lines = [json.loads(line) for p in procs for line in p.stdout().splitlines()]
    assert len(lines) == PROCESSES * OPS
    outcomes = {(d["op"], d["outcome"]) for d in lines}
    assert all(word in WORDS[op] for op, word in outcomes), sorted(outcomes)
    # Every kind of operation got through at least once: the mix really contended.
    for op, good in (("mint", "true"), ("adopt", "true"), ("signout", "removed")):
        assert (op, good) in outcomes, sorted(outcomes)

    # Readers outside the lock never saw a half-written or foreign record.
    assert {d["stored"] for d in lines} <= {"absent", "valid"}
    bad = [r for r in watcher.records if r is not None and records.parse(r) is None]
    assert not bad, bad[:3]
    final = keyring.lookup(**records.VAULT)
    assert final is None or records.parse(final) is not None

    # Each sign-out left a stamp above the one before, and none went back. Two sign-outs can
    # come 2 ms apart, so the watcher may miss a stamp now and then, but never sees one twice.
    signouts = sum(1 for d in lines if d["outcome"] in ("removed", "no-record"))
    assert watcher.stamps == sorted(set(watcher.stamps))
    assert signouts * 0.9 <= len(watcher.stamps) <= signouts
    assert max(d["stamp"] for d in lines) == watcher.stamps[-1]
    assert not (store / "device.lock").exists()

    figures["concurrent operations"] += len(lines)
    figures["concurrent processes"] += PROCESSES
    figures["record reads outside the lock"] += len(watcher.records) + len(lines)
    busy = sum(1 for d in lines if d["outcome"] == "busy")
    print(f"{len(lines)} operations in {took:.1f} s, {signouts} sign-outs, {busy} busy, "
          f"{watcher.empty_stamp_reads} empty stamp reads")
    keyring.clear(**records.VAULT)
