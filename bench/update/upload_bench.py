#!/usr/bin/python3
"""Uploads a 100 MiB installer from the panel page to the real shell in 1 MiB base64 chunks and
reports the upload's rate, the shell's own share of it (decode, append and progress payload,
timed natively by update_bench), the longest main-loop stall seen meanwhile (the slowest
answer to a quick main-thread command sent all through the upload), and `base64 -d` writing the same
data to a file. Runs inside the end-to-end sandbox:

  tests/e2e/sandbox/run -- /usr/bin/python3 bench/update/upload_bench.py \\
      BUILD/src/virel-mapquill BUILD/bench/update/update_bench
"""

from __future__ import annotations

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import harness  # noqa: E402

MIB = 1 << 20
CHUNKS = 100

# The page sends the chunks one after the other, as the panel does, while a second loop keeps
# asking a quick command that only the shell's main loop can answer.
UPLOAD = """
  const shell = window.__VIREL_SHELL__;
  const chunk = %s;
  let events = 0;
  const stop = await shell.event.listen("virel://update-progress", () => { events++; });
  let uploading = true, probes = 0, slowest = 0;
  const probe = (async () => {
    while (uploading) {
      const t = performance.now();
      await shell.core.invoke("virel_app_ready", {});
      slowest = Math.max(slowest, performance.now() - t);
      probes++;
    }
  })();
  await shell.core.invoke("virel_update_begin", {filename: "Setup.exe", total: %d});
  const started = performance.now();
  for (let i = 0; i < %d; i++) await shell.core.invoke("virel_update_chunk", {data: chunk});
  const elapsed = performance.now() - started;
  uploading = false;
  // The same body rejected at its first byte: what carrying a chunk to the handler costs.
  const refused = "*" + chunk.slice(1);
  const carried = performance.now();
  for (let i = 0; i < 20; i++) {
    await shell.core.invoke("virel_update_chunk", {data: refused}).catch(() => {});
  }
  const carry_ms = (performance.now() - carried) / 20;
  await probe;
  await stop();
  return {elapsed_ms: elapsed, carry_ms, probes, slowest_probe_ms: slowest, events};
"""


def native_chunk_ms(update_bench: str) -> float:
    out = subprocess.run([update_bench, "--benchmark_filter=BM_ShellChunk/",
                          "--benchmark_format=json", "--benchmark_min_time=1"],
                         capture_output=True, text=True, check=True).stdout
    run = json.loads(out)["benchmarks"][0]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[run["time_unit"]]
    return run["real_time"] * scale


def base64_d_seconds(data: bytes, work: Path) -> float:
    encoded = work / "upload.b64"
    encoded.write_bytes(base64.b64encode(data))
    best = float("inf")
    for _ in range(3):
        with open(encoded, "rb") as src, open(work / "upload.bin", "wb") as dst:
            t = time.monotonic()
            subprocess.run(["base64", "-d"], stdin=src, stdout=dst, check=True)
            best = min(best, time.monotonic() - t)
    return best


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    shell_bin, update_bench = sys.argv[1], sys.argv[2]
    work = Path(tempfile.mkdtemp(prefix="upload-bench-"))
    chunk_bytes = os.urandom(MIB)
    chunk_text = base64.b64encode(chunk_bytes).decode()
    platform = harness.Platform()
    platform.reset()
    shell = harness.Program([shell_bin], harness.program_env(work / "env"), work, "shell")
    try:
        platform.wait_agent(href_prefix=harness.BUILT_IN_START, top=True, timeout=30)
        page = platform.run_js(UPLOAD % (json.dumps(chunk_text), CHUNKS * MIB, CHUNKS),
                               href_prefix=harness.BUILT_IN_START, top=True, timeout=600)
    finally:
        shell.kill()
        stderr = shell.stderr()
    download = work / "env" / "tmp" / "virel-update" / "Setup.exe"
    size = download.stat().st_size if download.exists() else 0
    if size != CHUNKS * MIB or page["events"] != CHUNKS:
        print(f"upload incomplete: {size} bytes, {page['events']} events\n{stderr}",
              file=sys.stderr)
        return 1

    chunk_ms = native_chunk_ms(update_bench)
    b64d_s = base64_d_seconds(chunk_bytes * CHUNKS, work)
    shutil.rmtree(work, ignore_errors=True)

    upload_s = page["elapsed_ms"] / 1000
    shell_s = chunk_ms * CHUNKS / 1000
    print(f"upload of {CHUNKS} MiB from the page: {upload_s:.2f} s, {CHUNKS / upload_s:.0f} MiB/s")
    print(f"a chunk's round trip from the page: {page['elapsed_ms'] / CHUNKS:.1f} ms; the same "
          f"body refused at its first byte: {page['carry_ms']:.1f} ms")
    print(f"shell's own handling (decode, append, payload): {chunk_ms:.2f} ms a chunk, "
          f"{shell_s:.2f} s in all, {100 * shell_s / upload_s:.0f}% of the upload")
    print(f"base64 -d of the same {CHUNKS} MiB to a file: {b64d_s:.2f} s, "
          f"{CHUNKS / b64d_s:.0f} MiB/s")
    print(f"shell's handling / base64 -d: {shell_s / b64d_s:.2f}x (target at most 1.5x)")
    print(f"longest main-loop stall (slowest of {page['probes']} ready queries): "
          f"{page['slowest_probe_ms']:.0f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
