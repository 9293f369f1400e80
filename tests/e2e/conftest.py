"""Fixtures of the end-to-end suites. They run inside tests/e2e/sandbox/run, which provides the
display, the keyring, the stand-in platform and the recording stand-ins.

- platform        control client of the stand-in platform, reset before each test
- fake_log        what spd-say, xdg-open and test installers were called with, cleared first
- keyring         the sandbox's Secret Service through secret-tool
- start_program   start_program(argv, env=None, name=None) -> harness.Program
- start_shell     start_shell(args=(), env=None) -> the shell (VIREL_SHELL_BIN) as a Program;
                  tests that use it are skipped while the shell is not built (they fail
                  instead when VIREL_E2E_REQUIRE_SHELL=1)
- start_browser   start_browser(url, env=None) -> the engine's bare MiniBrowser as a Program

Programs of one test share a home, runtime and temporary directory of that test's own; an env
value of None removes the variable. Whatever a test started is killed after it. When a test
fails, its report carries the programs' output, the platform's request log and agents, the
stand-ins' calls and a screenshot.
"""

from __future__ import annotations

import json
import os
from pathlib import Path

import pytest

import harness

DIAGNOSTICS = pytest.StashKey[list]()


def add_diagnostic(request: pytest.FixtureRequest, title: str, read) -> None:
    request.node.stash.setdefault(DIAGNOSTICS, []).append((title, read))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    for title, read in item.stash.get(DIAGNOSTICS, []):
        try:
            text = read()
        except Exception as e:  # a diagnostic must never hide the failure itself
            text = f"(could not be read: {e})"
        if text:
            report.sections.append((title, text))


@pytest.fixture(scope="session", autouse=True)
def in_sandbox():
    if "VIREL_SANDBOX_DIR" not in os.environ:
        pytest.skip("end-to-end suites run inside the sandbox: tests/e2e/sandbox/run -- "
                    "/usr/bin/python3 -m pytest tests/e2e")


@pytest.fixture
def platform(request) -> harness.Platform:
    p = harness.Platform()
    p.reset()

    def log() -> str:
        lines = [f"{r['method']} {r['scheme']}://{r['host']}:{r['port']}{r['target']} -> "
                 f"{r['status']}" + (f"  body={r['body'][:300]!r}" if r["body"] else "")
                 for r in p.requests()[-60:]]
        return "\n".join(lines)

    add_diagnostic(request, "platform requests (last 60)", log)
    add_diagnostic(request, "platform agents", lambda: json.dumps(p.agents(), indent=1))
    return p


@pytest.fixture
def fake_log(request) -> harness.FakeLog:
    log = harness.FakeLog()
    log.clear()
    add_diagnostic(request, "recording stand-ins", log.dump)
    return log


@pytest.fixture
def keyring() -> harness.Keyring:
    return harness.Keyring()


@pytest.fixture
def start_program(request, tmp_path: Path):
    started: list[harness.Program] = []

    def start(argv: list[str], env: dict[str, str | None] | None = None,
              name: str | None = None, stdin: Path | None = None) -> harness.Program:
        if not started:
            shot = tmp_path / "failure.png"
            add_diagnostic(request, "screen", lambda: f"saved as {harness.screenshot(shot)} "
                           "(kept with tests/e2e/sandbox/run --keep DIR)")
        name = name or f"{Path(argv[0]).name}-{len(started) + 1}"
        prog = harness.Program(list(argv), harness.program_env(tmp_path / "env", env), tmp_path,
                               name, stdin)
        started.append(prog)
        add_diagnostic(request, f"{name} stderr", prog.stderr)
        add_diagnostic(request, f"{name} stdout", prog.stdout)
        return prog

    yield start
    for prog in reversed(started):
        prog.kill()


@pytest.fixture(scope="session")
def shell_bin() -> str:
    path = os.environ.get("VIREL_SHELL_BIN")
    if path and os.access(path, os.X_OK):
        return path
    reason = (f"VIREL_SHELL_BIN={path} is not built yet" if path else
              "VIREL_SHELL_BIN is not set: there is no shell target (virel-mapquill)")
    # CI sets VIREL_E2E_REQUIRE_SHELL=1 so that a missing build fails instead of skipping.
    if os.environ.get("VIREL_E2E_REQUIRE_SHELL") == "1":
        pytest.fail(reason)
    pytest.skip(reason)


@pytest.fixture
def start_shell(shell_bin, start_program):
    def start(args=(), env: dict[str, str | None] | None = None,
              stdin: Path | None = None) -> harness.Program:
        return start_program([shell_bin, *args], env, stdin=stdin)

    return start


@pytest.fixture
def start_browser(start_program):
    def start(url: str, env: dict[str, str | None] | None = None) -> harness.Program:
        return start_program([harness.MINIBROWSER, url], env)

    return start
