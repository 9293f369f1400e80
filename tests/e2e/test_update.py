"""Self-update from the panel page: the download in base64 chunks with one progress event per
chunk, the checks before install, the three ways an installer is started, and the exit."""

from __future__ import annotations

import base64
import json
import os
import stat
import time
from pathlib import Path

import pytest

import harness
from harness import BUILT_IN_START, PLATFORM_HOST2

PROGRESS = "virel://update-progress"
NOT_OWN_PAGE = "update: not the application's own page"

# Page script: begins a download, sends the chunks one after the other and gives the replies
# and the progress events (payloads as JSON text) that arrived, or the first rejection.
UPLOAD = """
  const shell = window.__VIREL_SHELL__;
  const args = %s;
  const events = [];
  const stop = await shell.event.listen(%s, (e) => events.push(JSON.stringify(e.payload)));
  const out = {chunks: []};
  try {
    if (args.begin) out.path = await shell.core.invoke("virel_update_begin", args.begin);
    for (const data of args.chunks) {
      out.chunks.push(await shell.core.invoke("virel_update_chunk", {data}));
    }
  } catch (e) {
    out.error = String(e);
  }
  // Events travel apart from the replies; a late duplicate would show in the extra wait.
  const deadline = Date.now() + 5000;
  while (events.length < out.chunks.length && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 20));
  }
  await new Promise((r) => setTimeout(r, 200));
  await stop();
  out.events = events;
  return out;
"""


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode()


def chunks_of(data: bytes, size: int) -> list[str]:
    return [b64(data[i:i + size]) for i in range(0, len(data), size)]


class Panel:
    """The shell with its panel page, and the update folder in the shell's TMPDIR."""

    def __init__(self, shell: harness.Program, platform: harness.Platform, tmp_path: Path):
        self.shell = shell
        self.platform = platform
        self.folder = tmp_path / "env" / "tmp" / "virel-update"

    def call(self, command: str, args: dict | None = None, page: str = BUILT_IN_START):
        return self.platform.run_js(harness.invoke_js(command, args), href_prefix=page, top=True)

    def upload(self, filename: str | None, chunks: list[str], total: int | None = None,
               page: str = BUILT_IN_START) -> dict:
        begin = None
        if filename is not None:
            begin = {"filename": filename} | ({} if total is None else {"total": total})
        script = UPLOAD % (json.dumps({"begin": begin, "chunks": chunks}), json.dumps(PROGRESS))
        return self.platform.run_js(script, href_prefix=page, top=True, timeout=60)


@pytest.fixture
def panel(start_shell, platform, tmp_path) -> Panel:
    shell = start_shell()
    platform.wait_agent(href_prefix=BUILT_IN_START, top=True, timeout=30)
    return Panel(shell, platform, tmp_path)


def progress(received: int, total: int, percent: int) -> str:
    return json.dumps({"received": received, "total": total, "percent": percent},
                      separators=(",", ":"))


def test_chunks_land_in_the_file_with_one_progress_event_each(panel):
    data = bytes(range(256)) * 3  # 768 bytes in chunks of 300, 300, 168
    out = panel.upload("C:\\Users\\me\\..Setup 1.2.EXE..", chunks_of(data, 300), total=len(data))
    assert "error" not in out
    assert out["path"] == str(panel.folder / "Setup1.2.EXE")
    assert out["chunks"] == [300, 600, 768]
    assert out["events"] == [progress(300, 768, 39), progress(600, 768, 78),
                             progress(768, 768, 100)]
    assert (panel.folder / "Setup1.2.EXE").read_bytes() == data
    assert stat.S_IMODE(panel.folder.stat().st_mode) == 0o700


def test_without_a_total_every_event_has_no_percent(panel):
    out = panel.upload("virel.deb", ["aGk=", "aGk", "aG k\n=ZZZ"])
    assert out["chunks"] == [2, 4, 6]
    assert out["events"] == [progress(2, 0, -1), progress(4, 0, -1), progress(6, 0, -1)]
    assert (panel.folder / "virel.deb").read_bytes() == b"hihihi"
    # A null total is no total either.
    assert panel.call("virel_update_begin", {"filename": "virel.deb", "total": None}) == {
        "ok": str(panel.folder / "virel.deb")}
    assert panel.upload(None, ["aGk="])["events"] == [progress(2, 0, -1)]


def test_refusals_have_their_texts(panel):
    assert panel.call("virel_update_chunk", {"data": "aGk="}) == {
        "error": "no download in progress"}
    assert panel.call("virel_update_install") == {"error": "no download in progress"}
    assert panel.call("virel_update_begin", {"filename": "updates/"}) == {
        "error": "bad installer name"}
    assert panel.call("virel_update_begin", {"filename": "x" * 129 + ".deb"}) == {
        "error": "bad installer name"}
    assert panel.call("virel_update_begin", {"filename": "notes.txt"}) == {
        "error": "unsupported installer kind"}
    assert panel.call("virel_update_begin", {}) == {
        "error": "invalid args `filename` for command `virel_update_begin`: "
                 "command virel_update_begin missing required key filename"}
    for total in (-1, 1.5, "3"):
        reply = panel.call("virel_update_begin", {"filename": "a.deb", "total": total})
        assert reply["error"].startswith(
            "invalid args `total` for command `virel_update_begin`: "), total
    out = panel.upload("a.deb", ["aGk=", "aGk*"])
    assert out["chunks"] == [2] and out["error"] == "bad base64"
    assert out["events"] == [progress(2, 0, -1)]


def test_install_checks_the_download(panel):
    assert panel.upload("virel.deb", ["aGk="])["chunks"] == [2]
    with open(panel.folder / "virel.deb", "ab") as f:
        f.write(b"more")
    assert panel.call("virel_update_install") == {"error": "incomplete download"}

    panel.upload("virel.deb", ["aGk="], total=3)
    assert panel.call("virel_update_install") == {"error": "size mismatch"}

    panel.upload("virel.deb", [])
    assert panel.call("virel_update_install") == {"error": "incomplete download"}
    assert panel.shell.alive


def test_other_platform_pages_may_not_update(panel, platform):
    page = platform.add_page("/e2e/other", "<p>other</p>", host=PLATFORM_HOST2)
    platform.navigate(page, href_prefix=BUILT_IN_START)
    for command, args in (("virel_update_begin", {"filename": "Setup.exe"}),
                          ("virel_update_begin", {}),
                          ("virel_update_chunk", {"data": "*"}),
                          ("virel_update_install", {})):
        assert panel.call(command, args, page=page) == {"error": NOT_OWN_PAGE}, (command, args)
    assert not panel.folder.exists()


def wait_calls(fake_log, prog: str) -> list[list[str]]:
    return harness.wait_until(lambda: fake_log.calls(prog), 10, f"a call of {prog}")


def install_and_expect_exit(panel) -> str:
    reply = panel.call("virel_update_install")
    replied = time.monotonic()
    assert "ok" in reply, reply
    code = panel.shell.wait_exit(timeout=10)
    waited = time.monotonic() - replied
    assert code == 0
    # The shell gives the installer a moment before it goes.
    assert 0.6 <= waited <= 5, waited
    return reply["ok"]


def test_a_package_goes_to_the_desktop_opener_and_the_shell_exits(panel, fake_log):
    panel.upload("virel_1.0.deb", [b64(b"a package")], total=9)
    path = install_and_expect_exit(panel)
    assert path == str(panel.folder / "virel_1.0.deb")
    assert wait_calls(fake_log, "xdg-open") == [[path]]


def test_an_appimage_is_made_executable_and_run_without_arguments(panel, fake_log):
    installer = harness.make_installer("appimage")
    panel.upload("Shell.AppImage", chunks_of(installer, 60), total=len(installer))
    path = install_and_expect_exit(panel)
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o755
    assert wait_calls(fake_log, "appimage") == [[]]


def test_a_windows_setup_runs_with_the_update_switches_once_executable(panel, fake_log):
    installer = harness.make_installer("setup")
    panel.upload("Setup.exe", chunks_of(installer, 60), total=len(installer))
    # As downloaded it carries no execute bit, so it cannot start.
    assert panel.call("virel_update_install") == {
        "error": "Failed to start installer: Permission denied (os error 13)"}
    assert panel.shell.alive
    os.chmod(panel.folder / "Setup.exe", 0o755)
    install_and_expect_exit(panel)
    assert wait_calls(fake_log, "setup") == [["/S", "/UPDATE", "/R"]]
