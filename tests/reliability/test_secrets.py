"""The whole sign-in road of two shells, after which no token or ticket may sit in any output
or file but the secret store; the scan itself is the suite's autouse no_secret_leaks, which
this test makes sure has secrets to look for."""

from __future__ import annotations

import conftest
import harness
import records
from harness import BUILT_IN_START


def test_two_shells_sign_in_hand_off_and_sign_out(tmp_path, api, keyring, start_program,
                                                  shell_bin, platform, figures):
    env = {"VIREL_SIGNIN_DIR": str(tmp_path / "store")}
    keyring.clear(**records.VAULT)
    first = start_program([shell_bin], env, name="first")
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    _, access = api.create_user("road")
    assert platform.invoke("virel_signin_mint", {"access": access}, href_prefix=BUILT_IN_START,
                           top=True, timeout=30) == {"ok": True}
    first.kill()

    second = start_program([shell_bin], env, name="second")
    second.wait_output(r"start: shared session → ticket hand-off", timeout=30)
    # The signed-in page, reached through the session address that carried the ticket.
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    assert platform.invoke("virel_signin_forget", href_prefix=BUILT_IN_START, top=True,
                           timeout=30) == {"ok": True}
    cli = start_program([shell_bin, "--virel-signin-state"], env, name="state")
    assert cli.wait_exit(10) == 0
    second.kill()

    seen = conftest.secrets_in_requests(platform.requests())
    # access, ticket, refresh tokens (mint, hand-off, logout) and the session page's ticket
    assert len(seen) >= 5
    assert conftest.leaks_in(tmp_path, seen) == []
    figures["sign-in roads scanned"] += 1
