"""Fixtures of the reliability suite: the end-to-end suites' fixtures (platform, keyring,
start_program, start_shell, fake_log), loaded from tests/e2e/conftest.py, plus

- driver          driver(dir, ops, seed, user, env=None) -> the sign-in driver as a Program
- api             the stand-in platform's API controls (users, faults)
- figures         the suite's tally: operations, faults, inputs, stalls (printed at the end)
- no_secret_leaks (autouse) after every test, no token or ticket that the platform saw may
                  appear in any output, error text or file that the test's programs left
"""

from __future__ import annotations

import importlib.util
import os
import sys
from collections import Counter
from pathlib import Path

import pytest

E2E = Path(__file__).resolve().parents[1] / "e2e"
sys.path.insert(0, str(E2E))
sys.path.insert(0, str(E2E / "platform"))

_spec = importlib.util.spec_from_file_location("e2e_fixtures", E2E / "conftest.py")
_e2e = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_e2e)
# The same fixtures and failure report as the end-to-end suites.
in_sandbox = _e2e.in_sandbox
platform = _e2e.platform
fake_log = _e2e.fake_log
keyring = _e2e.keyring
start_program = _e2e.start_program
shell_bin = _e2e.shell_bin
start_shell = _e2e.start_shell
pytest_runtest_makereport = _e2e.pytest_runtest_makereport

import harness  # noqa: E402
from api_client import PlatformApi  # noqa: E402

FIGURES: Counter = Counter()
STALLS: dict[str, float] = {}
SEEN_SECRETS: set[str] = set()
# Texts that pages and programs were answered with, scanned like the files.
ERROR_TEXTS: list[str] = []


@pytest.fixture
def figures() -> Counter:
    return FIGURES


@pytest.fixture
def stalls() -> dict[str, float]:
    return STALLS


@pytest.fixture
def error_texts() -> list[str]:
    return ERROR_TEXTS


@pytest.fixture
def api(platform) -> PlatformApi:
    return PlatformApi(platform)


@pytest.fixture(scope="session")
def driver_bin() -> str:
    path = os.environ.get("VIREL_SIGNIN_DRIVER")
    if path and os.access(path, os.X_OK):
        return path
    reason = f"VIREL_SIGNIN_DRIVER={path} is not built" if path else "VIREL_SIGNIN_DRIVER unset"
    if os.environ.get("VIREL_E2E_REQUIRE_SHELL") == "1":
        pytest.fail(reason)
    pytest.skip(reason)


@pytest.fixture
def driver(driver_bin, start_program):
    def start(dir: Path, ops: int, seed: int, user: str, env=None,
              extra: tuple[str, ...] = (), wrap: tuple[str, ...] = ()) -> harness.Program:
        argv = [*wrap, driver_bin, "--dir", str(dir), "--ops", str(ops), "--seed", str(seed),
                "--user", user, *extra]
        return start_program(argv, env, name=f"driver-{user}-{seed}")

    return start


def secrets_in_requests(requests: list[dict]) -> set[str]:
    """Every access token, refresh token and ticket that went to the platform."""
    found = set()
    for r in requests:
        auth = r["headers"].get("authorization") or r["headers"].get("Authorization") or ""
        if auth.startswith("Bearer "):
            found.add(auth[len("Bearer "):])
        if r["query"].get("ticket"):
            found.add(r["query"]["ticket"])
        body = r["body"]
        for key in ("refreshToken", "ticket"):
            marker = f'"{key}":"'
            at = body.find(marker)
            if at >= 0:
                found.add(body[at + len(marker):].split('"', 1)[0])
    # Short ones would match by chance; the platform's are 43 characters.
    return {s for s in found if len(s) >= 16}


def leaks_in(root: Path, secrets: set[str]) -> list[str]:
    out = []
    for path in root.rglob("*"):
        try:
            if not path.is_file() or path.is_symlink():
                continue
            data = path.read_bytes()
        except OSError:
            continue
        for s in secrets:
            if s.encode() in data:
                out.append(f"{path}: holds {s[:6]}…")
    return out


@pytest.fixture(autouse=True)
def no_secret_leaks(request, platform, tmp_path):
    start_error_texts = len(ERROR_TEXTS)
    yield
    try:
        seen = secrets_in_requests(platform.requests())
    except Exception:  # the platform itself may be what the test took down
        seen = set()
    SEEN_SECRETS.update(seen)
    FIGURES["secrets watched"] = len(SEEN_SECRETS)
    leaks = leaks_in(tmp_path, SEEN_SECRETS)
    leaks += [f"error text {t[:80]!r}" for t in ERROR_TEXTS[start_error_texts:]
              for s in SEEN_SECRETS if s in t]
    assert not leaks, "secrets outside the secret store:\n" + "\n".join(leaks)


def pytest_terminal_summary(terminalreporter):
    if not FIGURES and not STALLS:
        return
    terminalreporter.write_sep("-", "reliability figures")
    for k, v in sorted(FIGURES.items()):
        terminalreporter.write_line(f"{k}: {v}")
    for k, v in sorted(STALLS.items()):
        terminalreporter.write_line(f"longest main-loop stall, {k}: {v:.0f} ms")
