"""The speech commands through the real transport, with a recording spd-say and the real which."""

from __future__ import annotations

import os
import time
from pathlib import Path

import pytest

from harness import BUILT_IN_START, FAKES_DIR, wait_until


def speech_calls(fake_log, count: int, timeout: float = 10) -> list[list[str]]:
    """The argument lists of spd-say's runs, once there are at least `count` of them."""
    def enough():
        calls = fake_log.calls("spd-say")
        return calls if len(calls) >= count else None

    return wait_until(enough, timeout, f"{count} run(s) of spd-say")


def path_without_fakes() -> str:
    return os.pathsep.join(p for p in os.environ["PATH"].split(os.pathsep)
                           if Path(p).resolve() != FAKES_DIR.resolve())


def counting_which(directory: Path) -> tuple[str, Path]:
    """A `which` first on PATH that counts its runs, one line each that names where its
    standard input leads, and then does the real lookup."""
    directory.mkdir(parents=True, exist_ok=True)
    count = directory / "which.count"
    script = directory / "which"
    script.write_text(f"#!/bin/sh\nreadlink /proc/$$/fd/0 >> '{count}'\n"
                      "exec /usr/bin/which \"$@\"\n")
    script.chmod(0o755)
    return f"{directory}{os.pathsep}{os.environ['PATH']}", count


def runs_of(count: Path) -> int:
    return len(count.read_text().splitlines()) if count.exists() else 0


@pytest.fixture
def call(start_shell, platform):
    def start(env=None, stdin=None):
        start_shell(env=env, stdin=stdin)
        platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
        return lambda command, args=None: platform.invoke(command, args,
                                                           href_prefix=BUILT_IN_START, top=True)

    return start


A400 = "a" * 400
MIXED400 = "آ" * 200 + "😀" * 100 + "€" * 100


@pytest.mark.parametrize("args, spoken", [
    ({"text": "a" * 500}, ["-r", "0", "--", A400]),
    ({"text": MIXED400}, ["-r", "0", "--", MIXED400]),
    ({"text": "-r 100 --help"}, ["-r", "0", "--", "-r 100 --help"]),
    ({"text": "  salam \n"}, ["-r", "0", "--", "  salam \n"]),
    ({"text": "salam", "lang": "fa-IR"}, ["-r", "0", "-l", "fa", "--", "salam"]),
    ({"text": "ola", "lang": "pt_BR"}, ["-r", "0", "-l", "pt", "--", "ola"]),
    ({"text": "x", "lang": "-x"}, ["-r", "0", "-l", "", "--", "x"]),
    ({"text": "x", "lang": None}, ["-r", "0", "--", "x"]),
    ({"text": "x", "rate": None}, ["-r", "0", "--", "x"]),
    ({"text": "x", "rate": 0.5}, ["-r", "-50", "--", "x"]),
    ({"text": "x", "rate": 2.5}, ["-r", "100", "--", "x"]),
    ({"text": "x", "rate": 1.005}, ["-r", "1", "--", "x"]),
    ({"text": "x", "rate": 2}, ["-r", "100", "--", "x"]),
    # Beyond the float range a rate is an infinity, which the clamp takes to its ends.
    ({"text": "x", "rate": 1e39}, ["-r", "100", "--", "x"]),
    ({"text": "x", "rate": -1e39}, ["-r", "-90", "--", "x"]),
    ({"text": "x", "rate": 1e300}, ["-r", "100", "--", "x"]),
])
def test_speak_cancels_then_speaks_with_these_arguments(call, fake_log, args, spoken):
    command = call()
    assert command("tts_speak", args) == {"ok": None}
    assert speech_calls(fake_log, 2) == [["-C"], spoken]


def test_blank_text_replies_null_and_runs_nothing(call, fake_log):
    command = call()
    for text in ("", "   \t\n", "\u00a0\u3000", " " * 400 + "x"):
        assert command("tts_speak", {"text": text}) == {"ok": None}
    # A speech run is not waited for; give a wrong one the time to show.
    time.sleep(0.5)
    assert fake_log.calls("spd-say") == []


def test_a_rate_that_is_no_number_is_an_argument_error(call, fake_log):
    command = call()
    reply = command("tts_speak", {"text": "x", "rate": "fast"})
    assert reply["error"].startswith("invalid args `rate` for command `tts_speak`: ")
    assert fake_log.calls("spd-say") == []


def test_stop_cancels_all_speech(call, fake_log):
    command = call()
    assert command("tts_stop") == {"ok": None}
    assert speech_calls(fake_log, 1) == [["-C"]]


def test_without_spd_say_there_is_no_backend(call, fake_log):
    command = call(env={"PATH": path_without_fakes()})
    assert command("tts_available") == {"ok": False}
    assert command("tts_speak", {"text": "salam"}) == {"error": "no tts backend"}
    assert command("tts_speak", {"text": "  "}) == {"error": "no tts backend"}
    assert command("tts_stop") == {"ok": None}


def test_availability_is_looked_up_once_and_speech_every_time(call, fake_log, tmp_path):
    path, count = counting_which(tmp_path / "bin")
    command = call(env={"PATH": path})
    assert command("tts_available") == {"ok": True}
    assert command("tts_available") == {"ok": True}
    assert runs_of(count) == 1
    assert command("tts_stop") == {"ok": None}
    assert command("tts_speak", {"text": "x"}) == {"ok": None}
    assert runs_of(count) == 3


def test_lookup_cancel_and_speech_read_the_shells_standard_input(call, fake_log, tmp_path):
    given = tmp_path / "shell-input"
    given.write_text("")
    path, count = counting_which(tmp_path / "bin")
    command = call(env={"PATH": path}, stdin=given)
    assert command("tts_speak", {"text": "x"}) == {"ok": None}
    speech_calls(fake_log, 2)
    assert command("tts_stop") == {"ok": None}
    speech_calls(fake_log, 3)
    want = str(given.resolve())
    assert [r["stdin"] for r in fake_log.records("spd-say")] == [want, want, want]
    assert count.read_text().splitlines() == [want, want]
