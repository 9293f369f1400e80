"""Runs every benchmark and prints one table: figure, shell, peer, ratio (shell ÷ peer), each a
median of ROUNDS runs. Runs inside the end-to-end sandbox (scripts/bench does that):

  tests/e2e/sandbox/run -- /usr/bin/python3 bench/run.py BUILD [ROUNDS]
"""

from __future__ import annotations

import json
import re
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "startup"))
import startup_bench  # noqa: E402

ROWS: list[tuple[str, float, float | None, str]] = []


def row(figure: str, shell: float, peer: float | None = None, peer_name: str = "") -> None:
    ROWS.append((figure, shell, peer, peer_name))


def google_medians(binary: Path, rounds: int, filter_: str = ".") -> dict[str, float]:
    """Median real time of each benchmark, in ns."""
    out = subprocess.run([str(binary), f"--benchmark_filter={filter_}",
                          f"--benchmark_repetitions={rounds}",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    return {b["run_name"].removesuffix("/real_time"): b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"}


def repeated(argv: list[str], rounds: int, patterns: dict[str, str]) -> dict[str, float]:
    """Runs a benchmark program `rounds` times; gives the median of each number it prints
    that a pattern picks out."""
    seen: dict[str, list[float]] = {k: [] for k in patterns}
    for _ in range(rounds):
        text = subprocess.run(argv, capture_output=True, text=True, check=True,
                              timeout=900).stdout
        for name, pattern in patterns.items():
            seen[name].append(float(re.search(pattern, text).group(1)))
    return {k: statistics.median(v) for k, v in seen.items()}


def main() -> int:
    build = Path(sys.argv[1]).resolve()
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    shell = build / "src" / "virel-mapquill"

    s = {k: statistics.median(v) for k, v in startup_bench.run(str(shell), rounds).items()}
    names = {"minibrowser": "MiniBrowser", "minibrowser-switches": "MiniBrowser, shell's switches",
             "chromium": "chromium --app"}
    for peer, name in names.items():
        if f"{peer} load ms" not in s:
            continue
        row("start-up: process start → panel load event (ms)", s["shell load ms"],
            s[f"{peer} load ms"], name)
        row("start-up: process tree RSS, panel loaded (MiB)", s["shell rss KiB"] / 1024,
            s[f"{peer} rss KiB"] / 1024, name)
        row("start-up: process tree PSS, panel loaded (MiB)", s["shell pss KiB"] / 1024,
            s[f"{peer} pss KiB"] / 1024, name)
    row("hand-off: process start → signed-in panel load (ms)", s["handoff shell ms"],
        s["handoff minibrowser ms"], "MiniBrowser, shell's switches, given the session address")
    row("hand-off: process start → refresh request arrival (ms)", s["handoff before refresh ms"])
    row("hand-off: refresh arrival → ticket reply end (ms)", s["handoff span ms"],
        s["handoff platform ms"], "the platform's two replies")
    row("hand-off: the shell's own share of that span (ms)",
        s["handoff span ms"] - s["handoff platform ms"])

    ipc = repeated([str(build / "bench" / "webshell" / "webshell_ipc_bench")], rounds, {
        "invoke": r"invoke \(scheme, admitted\): median ([\d.]+) ms",
        "floor": r"floor \(script message reply\): median ([\d.]+) ms"})
    row("IPC round trip, sequential calls (ms)", ipc["invoke"], ipc["floor"],
        "script-message reply")

    update_bench = build / "bench" / "update" / "update_bench"
    native = google_medians(update_bench, rounds, "BM_ShellUpload100MiB|BM_Base64d100MiB")
    row("update: 100 MiB of chunks decoded and written (ms)", native["BM_ShellUpload100MiB"] / 1e6,
        native["BM_Base64d100MiB"] / 1e6, "base64 -d")
    upload = repeated(["/usr/bin/python3", str(HERE / "update" / "upload_bench.py"), str(shell),
                       str(update_bench)], rounds, {
        "page": r"upload of \d+ MiB from the page: ([\d.]+) s",
        "b64": r"base64 -d of the same \d+ MiB to a file: ([\d.]+) s",
        "share": r"shell's own handling .* s in all, (\d+)% of the upload",
        "stall": r"longest main-loop stall .*: (\d+) ms"})
    row("update: 100 MiB uploaded from the page (s)", upload["page"], upload["b64"], "base64 -d")
    row("update: the shell's own handling, share of the page upload (%)", upload["share"])
    row("update: longest main-loop stall during the upload (ms)", upload["stall"])

    for name, ns in google_medians(build / "bench" / "weburl" / "weburl_bench", rounds).items():
        row(f"weburl: {name} (ns)", ns)
    for name, ns in google_medians(build / "bench" / "manifest" / "admission_bench",
                                   rounds).items():
        row(f"admission: {name} (ns)", ns)

    print(f"\nmedians of {rounds} runs\n")
    print("| figure | shell | peer | ratio |")
    print("|---|---|---|---|")
    for figure, value, peer, peer_name in ROWS:
        if peer is None:
            print(f"| {figure} | {value:.3g} | | |")
        else:
            print(f"| {figure} | {value:.3g} | {peer:.3g} ({peer_name}) | {value / peer:.2f}x |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
