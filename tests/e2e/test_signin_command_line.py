"""The shell's one-shot sign-in actions, run as a user runs them, on the sandbox's keyring and
the stand-in platform; no window opens."""

from __future__ import annotations

import json
import os
import stat
import time
from pathlib import Path

import pytest

from harness import BUILT_IN_START, Program, program_env
from test_signin_shells import NO_BUS, signin  # noqa: F401  (signin is the fixture)

STATE = "--virel-signin-state"
SIGNOUT = "--virel-signout"
FUTURE = 4_000_000_000_000  # a stamp ahead of every clock: the next one must still be greater


def run_action(signin, args: list[str], **env: str | None):
    """Runs the shell with args; gives (stdout, stderr, status, seconds taken). Its output is
    kept beside the shells' so that the test's scan reads it too."""
    name = f"cli-{len(list(signin.tmp.glob('cli-*.stdout'))) + 1}"
    started = time.monotonic()
    prog = Program([os.environ["VIREL_SHELL_BIN"], *args],
                   program_env(signin.tmp / "env", signin.env(**env)), signin.tmp, name)
    status = prog.wait_exit(timeout=30)
    return prog.stdout(), prog.stderr(), status, time.monotonic() - started


def with_record(signin):
    signin.seed()


def with_future_stamp(signin):
    signin.dir.mkdir(mode=0o700)
    (signin.dir / "signed-out-at").write_text(f" {FUTURE}\n")


def busy_with_record(signin):
    signin.seed()
    signin.hold_lock()


def nothing(signin):
    pass


@pytest.mark.parametrize("prepare, args, env, out, err, status", [
    (with_record, [SIGNOUT, STATE], {}, "shared sign-in: signed in\n", "", 0),
    (with_record, [STATE], {"VIREL_SHARED_SIGNIN": "0"}, "shared sign-in: signed in\n", "", 0),
    (nothing, [STATE], {}, "shared sign-in: signed out\n", "", 0),
    (with_record, [STATE], {"DBUS_SESSION_BUS_ADDRESS": NO_BUS},
     "shared sign-in: signed out\n", "", 0),
    (with_future_stamp, [SIGNOUT], {}, "shared sign-in: signed out (no record)\n", "", 0),
    (with_record, [BUILT_IN_START, SIGNOUT], {"VIREL_SHARED_SIGNIN": "0"},
     "shared sign-in: signed out (record removed)\n", "", 0),
    (busy_with_record, [SIGNOUT], {}, "", "shared sign-in: sign-out failed (busy)\n", 2),
    (with_record, [SIGNOUT], {"DBUS_SESSION_BUS_ADDRESS": NO_BUS}, "",
     "shared sign-in: sign-out failed (no-vault)\n", 2),
], ids=["both-flags", "state-gate-off", "state-none", "state-no-store", "signout-none",
        "signout-gate-off", "signout-busy", "signout-no-store"])
def test_actions_print_one_line_and_exit(signin, prepare, args, env, out, err, status):
    prepare(signin)
    record, stamp = signin.record(), signin.stamp()
    got = run_action(signin, args, **env)
    assert got[:3] == (out, err, status)

    logouts = [json.loads(r["body"]) for r in signin.platform.requests(path="/api/auth/logout")]
    if "record removed" in out:
        assert signin.record() is None
        assert logouts == [{"everywhere": True, "refreshToken": record["refresh_token"]}]
    else:
        assert signin.record() == record
        assert logouts == []
    if "signed out (" in out:
        assert signin.stamp() > max(stamp or 0, time.time() * 1000 - 60_000)
        if stamp == FUTURE:
            assert signin.stamp() == FUTURE + 1
    else:
        assert signin.stamp() == stamp
    if "busy" in err:
        assert got[3] >= 3


def default_dir_name(home: str) -> str:
    """The store directory's name in the temporary directory, for a HOME."""
    h = 0x84222325
    for b in home.encode():
        h = ((h ^ b) * 0x1B3) & 0xFFFFFFFF
    return f"virel-signin-{h:08x}"


def test_a_link_planted_as_the_store_directory_is_refused_and_its_target_untouched(signin):
    # Without a runtime directory the store lives in the temporary directory, where another
    # user can make its name first: here a link to a directory of someone else's.
    env = {"VIREL_SIGNIN_DIR": None, "XDG_RUNTIME_DIR": ""}
    record = signin.seed()
    victim = signin.tmp / "victim"
    victim.mkdir()
    victim.chmod(0o755)
    names = program_env(signin.tmp / "env", signin.env(**env))
    link = Path(names["TMPDIR"]) / default_dir_name(names["HOME"])
    link.symlink_to(victim, target_is_directory=True)

    got = run_action(signin, [SIGNOUT], **env)
    assert got[:3] == ("", "shared sign-in: sign-out failed (busy)\n", 2)
    assert stat.S_IMODE(victim.stat().st_mode) == 0o755
    assert list(victim.iterdir()) == []
    assert link.is_symlink()
    assert signin.record() == record
    assert signin.platform.requests(path="/api/auth/logout") == []
