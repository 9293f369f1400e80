"""What the end-to-end suites drive: the stand-in platform's control interface, programs with
windows (the shell, or a plain engine browser), window facts read from outside with xprop and
xwininfo, the recording stand-ins' logs, and the keyring. Every wait has a time-out."""

from __future__ import annotations

import base64
import http.client
import json
import os
import re
import signal
import ssl
import struct
import subprocess
import threading
import time
import zlib
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable
from urllib.parse import urlsplit

E2E_DIR = Path(__file__).resolve().parent
FAKES_DIR = E2E_DIR / "fakes"

PLATFORM_HOST = "app.virel.test"
PLATFORM_HOST2 = "www.virel.test"
PLATFORM_DOMAIN = "virel.test"
FOREIGN_HOST = "evil.test"
PLATFORM_ORIGIN = f"https://{PLATFORM_HOST}"
PANEL_PATH = "/app/mapquill"
BUILT_IN_START = f"{PLATFORM_ORIGIN}{PANEL_PATH}?standalone=1&sv=1.0.0.14"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def wait_until(check: Callable[[], Any], timeout: float, what: str, interval: float = 0.05):
    """Polls check until it gives a truthy value, which it returns; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:g}s waiting for {what}")
        time.sleep(interval)


def run(argv: list[str], timeout: float = 10, check: bool = True,
        **kw) -> subprocess.CompletedProcess:
    """A helper program, with a time-out, its output as text."""
    return subprocess.run(argv, capture_output=True, text=True, timeout=timeout, check=check, **kw)


# -- the stand-in platform ------------------------------------------------------------------


class PageError(Exception):
    """The script threw or its promise rejected; `message` is String(error) in the page."""

    def __init__(self, message: str):
        super().__init__(message)
        self.message = message


class PageUnloaded(PageError):
    """The page went away (navigated, closed) before the script finished."""


def invoke_js(command: str, args: dict | None = None, *, frame: str = "window") -> str:
    """Page script that calls a page command through the page API of `frame` (a script
    expression for a window): {"ok": reply} or {"error": rejection text}."""
    return f"""
      try {{
        return {{ok: await ({frame}).__VIREL_SHELL__.core.invoke({json.dumps(command)},
                                                                {json.dumps(args or {})})}};
      }} catch (e) {{
        return {{error: String(e)}};
      }}"""


class Platform:
    """Client of the stand-in platform's control interface (VIREL_PLATFORM_CONTROL)."""

    def __init__(self, base: str | None = None):
        self.base = (base or os.environ["VIREL_PLATFORM_CONTROL"]).rstrip("/")
        parts = urlsplit(self.base)
        self._host, self._port, self._prefix = parts.hostname, parts.port or 443, parts.path
        self._tls = ssl.create_default_context()  # the sandbox's bundle trusts its CA
        self._local = threading.local()

    def _connection(self, timeout: float) -> http.client.HTTPSConnection:
        # One kept-alive connection per thread, renewed well before the server drops it idle.
        conn, used = getattr(self._local, "conn", None), getattr(self._local, "used", 0.0)
        if conn is None or time.monotonic() - used > 30:
            if conn is not None:
                conn.close()
            conn = http.client.HTTPSConnection(self._host, self._port, context=self._tls)
            self._local.conn = conn
        conn.timeout = timeout
        if conn.sock is not None:
            conn.sock.settimeout(timeout)
        return conn

    def call(self, method: str, path: str, body: Any = None,
             timeout: float = 15) -> tuple[int, Any]:
        """One control call; gives (status, parsed JSON or None)."""
        conn = self._connection(timeout)
        try:
            data = None if body is None else json.dumps(body).encode()
            conn.request(method, self._prefix + path, body=data,
                         headers={"Content-Type": "application/json"})
            resp = conn.getresponse()
            raw = resp.read()
        except BaseException:
            conn.close()
            self._local.conn = None
            raise
        self._local.used = time.monotonic()
        return resp.status, (json.loads(raw) if raw else None)

    def _ok(self, method: str, path: str, body: Any = None, timeout: float = 15) -> Any:
        status, out = self.call(method, path, body, timeout)
        if status != 200:
            raise AssertionError(f"control {path}: {status} {out}")
        return out

    @staticmethod
    def _match(href_prefix, href_regex, label, top, after=0) -> dict:
        return {"href_prefix": href_prefix, "href_regex": href_regex, "label": label, "top": top,
                "after": after}

    def run_js(self, script: str, *, href_prefix: str | None = None, href_regex: str | None = None,
               label: str | None = None, top: bool | None = None, timeout: float = 10) -> Any:
        """Runs script as the body of an async function in the newest live page that matches
        (waiting up to `timeout` for one) and gives its JSON result. Raises PageError when the
        script throws or rejects, AssertionError when no page answers."""
        match = self._match(href_prefix, href_regex, label, top) | {"script": script,
                                                                  "timeout": timeout}
        status, out = self.call("POST", "/run", match, timeout=timeout + 10)
        if status != 200:
            raise AssertionError(f"run_js: {out.get('error') if out else status}")
        if "error" in out:
            raise (PageUnloaded if out.get("unloaded") else PageError)(out["error"])
        return out["value"]

    def invoke(self, command: str, args: dict | None = None, *, timeout: float = 10,
               **match) -> dict:
        """Calls a page command from a matching page through the shell's page API; gives
        {"ok": reply} or {"error": rejection text}."""
        return self.run_js(invoke_js(command, args), timeout=timeout, **match)

    def agents(self) -> list[dict]:
        return self._ok("GET", "/agents")

    def last_agent_seq(self) -> int:
        return max((a["seq"] for a in self.agents()), default=0)

    def wait_agent(self, *, href_prefix: str | None = None, href_regex: str | None = None,
                   label: str | None = None, top: bool | None = None, after: int = 0,
                   timeout: float = 10) -> dict:
        """The newest live page that matches and registered after agent number `after`."""
        match = self._match(href_prefix, href_regex, label, top, after) | {"timeout": timeout}
        status, out = self.call("POST", "/wait_agent", match, timeout=timeout + 10)
        if status != 200:
            raise AssertionError(f"wait_agent: {out.get('error') if out else status}")
        return out

    def navigate(self, url: str, *, timeout: float = 10, **match) -> dict:
        """Sends a matching page to url and waits for the page that arrives there."""
        after = self.last_agent_seq()
        try:
            self.run_js(f"location.assign({json.dumps(url)}); return null", timeout=timeout,
                        **match)
        except PageUnloaded:
            pass
        return self.wait_agent(href_prefix=url, after=after, timeout=timeout)

    def add_page(self, path: str, html: str | None = None, *, host: str | None = None,
                 body: bytes | str | None = None, content_type: str | None = None,
                 status: int = 200, headers: dict[str, str] | None = None,
                 label: str | None = None, agent: bool = True, delay_s: float = 0) -> str:
        """Serves html (with the agent, unless agent=False) or raw body at path, on host or on
        every host; gives the https address on the platform host (or on host)."""
        page = {"path": path, "host": host, "status": status, "headers": headers or {},
                "label": label, "agent": agent, "content_type": content_type, "delay_s": delay_s}
        if body is not None:
            raw = body.encode() if isinstance(body, str) else body
            page["body_b64"] = base64.b64encode(raw).decode()
        else:
            page["html"] = html or ""
        self._ok("POST", "/page", page)
        return f"https://{host or PLATFORM_HOST}{path}"

    def requests(self, *, path: str | None = None, host: str | None = None,
                 since: int = 0) -> list[dict]:
        """Requests the platform received (pages and API), oldest first."""
        got = self._ok("GET", f"/requests?since={since}")
        return [r for r in got if (path is None or r["path"] == path)
                and (host is None or r["host"] == host)]

    def reset_requests(self) -> None:
        self._ok("POST", "/requests/reset")

    def reset(self) -> None:
        """Forgets registered pages, agents and the request log; resets the API."""
        self._ok("POST", "/reset")

    def control_api(self, method: str, path: str, body: Any = None) -> tuple[int, Any]:
        """The API module's own control calls, under /__control/api/."""
        return self.call(method, "/api/" + path.lstrip("/"), body)


# -- windows ------------------------------------------------------------------------------------


def _xprop(args: list[str]) -> str:
    # A UTF-8 locale, so that xprop prints titles as text rather than escapes.
    env = os.environ | {"LC_ALL": "C.UTF-8"}
    return run(["xprop", *args], env=env, check=False).stdout


def _xprop_values(args: list[str]) -> dict[str, str]:
    """xprop -notype output as {property: raw value}; missing properties are left out."""
    out = {}
    for line in _xprop(["-notype", *args]).splitlines():
        # "NAME = value", or "NAME: window id # 0x..." for window-valued properties
        m = re.match(r"^([A-Za-z_0-9]+)(?:\([^)]*\))?(?: = ?|:\s+)(.*)$", line)
        if m and m.group(2) != "not found.":
            out[m.group(1)] = m.group(2)
    return out


def _xprop_string(raw: str) -> str:
    """The first quoted string of an xprop value, with xprop's escapes undone."""
    m = re.match(r'"((?:[^"\\]|\\.)*)"', raw)
    return re.sub(r"\\(.)", r"\1", m.group(1)) if m else raw


def _numbers(raw: str) -> list[int]:
    return [int(x, 0) for x in re.findall(r"0x[0-9a-fA-F]+|-?\d+", raw)]


def client_windows() -> list[int]:
    """Top-level windows that the window manager manages, in mapping order."""
    raw = _xprop_values(["-root", "_NET_CLIENT_LIST"]).get("_NET_CLIENT_LIST", "")
    return _numbers(raw.replace("window id #", ""))


def active_window() -> int | None:
    raw = _xprop_values(["-root", "_NET_ACTIVE_WINDOW"]).get("_NET_ACTIVE_WINDOW", "")
    ids = _numbers(raw.replace("window id #", ""))
    return ids[0] if ids and ids[0] else None


def window_manager() -> str | None:
    """The running window manager's name, as it announces itself ("Openbox")."""
    raw = _xprop_values(["-root", "_NET_SUPPORTING_WM_CHECK"]).get("_NET_SUPPORTING_WM_CHECK", "")
    ids = _numbers(raw.replace("window id #", ""))
    if not ids:
        return None
    name = _xprop_values(["-id", str(ids[0]), "_NET_WM_NAME"]).get("_NET_WM_NAME")
    return _xprop_string(name) if name else None


def screen_size() -> tuple[int, int]:
    m = re.search(r"dimensions:\s+(\d+)x(\d+)", run(["xdpyinfo"]).stdout)
    return int(m.group(1)), int(m.group(2))


@dataclass(frozen=True)
class Geometry:
    x: int  # of the window's inside, on the screen
    y: int
    width: int
    height: int


class Window:
    """A top-level X window, read from outside as a window manager or a user would see it."""

    PROPS = ["_NET_WM_NAME", "WM_NAME", "_NET_WM_STATE", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
             "_GTK_FRAME_EXTENTS", "_NET_WM_PID", "WM_CLASS"]

    def __init__(self, wid: int):
        self.id = wid

    def __repr__(self) -> str:
        return f"Window(0x{self.id:x})"

    def props(self) -> dict[str, str]:
        return _xprop_values(["-id", str(self.id), *self.PROPS])

    @property
    def title(self) -> str:
        p = self.props()
        return _xprop_string(p.get("_NET_WM_NAME") or p.get("WM_NAME") or "")

    @property
    def state(self) -> set[str]:
        """_NET_WM_STATE atoms without their prefix: MAXIMIZED_VERT, FULLSCREEN, HIDDEN, ..."""
        raw = self.props().get("_NET_WM_STATE", "")
        return {s.strip().removeprefix("_NET_WM_STATE_") for s in raw.split(",") if s.strip()}

    @property
    def maximized(self) -> bool:
        return {"MAXIMIZED_VERT", "MAXIMIZED_HORZ"} <= self.state

    @property
    def fullscreen(self) -> bool:
        return "FULLSCREEN" in self.state

    @property
    def hidden(self) -> bool:
        return "HIDDEN" in self.state

    @property
    def frame_extents(self) -> tuple[int, int, int, int]:
        """The window manager's frame (left, right, top, bottom); zeros when undecorated."""
        nums = _numbers(self.props().get("_NET_FRAME_EXTENTS", ""))
        return tuple(nums) if len(nums) == 4 else (0, 0, 0, 0)

    @property
    def decorated(self) -> bool:
        """False when the program asked for no decorations (_MOTIF_WM_HINTS) or has no frame."""
        hints = _numbers(self.props().get("_MOTIF_WM_HINTS", ""))
        if len(hints) >= 3 and hints[0] & 2 and hints[2] == 0:
            return False
        return any(self.frame_extents)

    @property
    def pid(self) -> int | None:
        nums = _numbers(self.props().get("_NET_WM_PID", ""))
        return nums[0] if nums else None

    @property
    def active(self) -> bool:
        return active_window() == self.id

    @property
    def geometry(self) -> Geometry:
        out = run(["xwininfo", "-id", str(self.id)]).stdout

        def field(name: str) -> int:
            return int(re.search(rf"{name}:\s+(-?\d+)", out).group(1))

        return Geometry(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                        field("Width"), field("Height"))

    @property
    def inner_size(self) -> tuple[int, int]:
        g = self.geometry
        return g.width, g.height

    def exists(self) -> bool:
        return self.id in client_windows()

    def close(self) -> None:
        """Asks politely, through the window manager, as the title bar's close button does."""
        run(["wmctrl", "-i", "-c", hex(self.id)])

    def activate(self) -> None:
        run(["wmctrl", "-i", "-a", hex(self.id)])

    def wm_state(self, action: str, *props: str) -> None:
        """wmctrl -b: action add|remove|toggle, props like maximized_vert, fullscreen."""
        run(["wmctrl", "-i", "-r", hex(self.id), "-b", ",".join([action, *props])])


def screenshot(path: Path, window: int | None = None) -> Path:
    """Saves the screen (or one window) as a PNG, through xwd, so that a person can look."""
    raw = subprocess.run(["xwd", "-silent", *(["-id", str(window)] if window else ["-root"])],
                         capture_output=True, timeout=20, check=True).stdout
    (size, _, fmt, depth, width, height, _, order, _, _, _, bpp, stride, _, rmask, gmask,
     bmask) = struct.unpack(">17I", raw[:68])
    ncolors = struct.unpack(">I", raw[76:80])[0]
    if fmt != 2 or bpp not in (24, 32) or (rmask, gmask, bmask) != (0xFF0000, 0xFF00, 0xFF):
        raise ValueError(f"unexpected xwd image: format {fmt}, {bpp} bits, depth {depth}")
    data = memoryview(raw)[size + 12 * ncolors:]
    step = bpp // 8
    # Little-endian pixels are B, G, R (, X) in memory; big-endian ones (X,) R, G, B.
    r, g, b = (2, 1, 0) if order == 0 else tuple(i + step - 3 for i in (0, 1, 2))
    rows = bytearray()
    for y in range(height):
        line = data[y * stride: y * stride + width * step]
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[r::step], line[g::step], line[b::step]
        rows += b"\0" + rgb

    def chunk(kind: bytes, body: bytes) -> bytes:
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
           + chunk(b"IDAT", zlib.compress(bytes(rows), 3)) + chunk(b"IEND", b""))
    path = Path(path)
    path.write_bytes(png)
    return path


# -- programs with windows ------------------------------------------------------------------


class Program:
    """A started program: its output in files, its windows found by its PID."""

    def __init__(self, argv: list[str], env: dict[str, str], workdir: Path, name: str,
                 stdin: Path | None = None):
        self.argv = argv
        self.name = name
        self.stdout_path = workdir / f"{name}.stdout"
        self.stderr_path = workdir / f"{name}.stderr"
        self.started_wall = time.time()
        self.started = time.monotonic()
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err, \
                (open(stdin, "rb") if stdin else open(os.devnull, "rb")) as given:
            self.proc = subprocess.Popen(argv, env=env, stdin=given, stdout=out, stderr=err,
                                         start_new_session=True)
        self.pid = self.proc.pid

    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace")

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def wait_output(self, pattern: str, timeout: float = 10, stream: str = "stderr") -> re.Match:
        """Waits for a line matching the regex on stderr (or stdout)."""
        read = self.stderr if stream == "stderr" else self.stdout
        return wait_until(lambda: re.search(pattern, read(), re.MULTILINE), timeout,
                          f"{pattern!r} on {self.name}'s {stream}")

    def windows(self) -> list[Window]:
        """Its managed top-level windows now (GTK's unmapped helper windows left out)."""
        found = run(["xdotool", "search", "--pid", str(self.pid)], check=False).stdout.split()
        managed = set(client_windows())
        return [Window(int(w)) for w in found if int(w) in managed]

    def wait_windows(self, count: int = 1, timeout: float = 20) -> list[Window]:
        def enough():
            if self.proc.poll() is not None:
                raise AssertionError(f"{self.name} exited with {self.proc.returncode} before "
                                     f"showing {count} window(s)")
            ws = self.windows()
            return ws if len(ws) >= count else None

        return wait_until(enough, timeout, f"{count} window(s) of {self.name}", interval=0.1)

    def main_window(self, timeout: float = 20) -> Window:
        return self.wait_windows(1, timeout)[0]

    @property
    def alive(self) -> bool:
        return self.proc.poll() is None

    def wait_exit(self, timeout: float = 10) -> int:
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} still running after {timeout:g}s") from None

    def kill(self) -> None:
        """Ends the program and everything it started, by process group and by parentage."""
        if self.proc.poll() is None:
            group = descendants(self.pid)
            for sig, grace in ((signal.SIGTERM, 3.0), (signal.SIGKILL, 3.0)):
                try:
                    os.killpg(self.pid, sig)
                except ProcessLookupError:
                    pass
                try:
                    self.proc.wait(grace)
                    break
                except subprocess.TimeoutExpired:
                    continue
            for pid in group:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.proc.poll()


def descendants(pid: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append(int(stat.parent.name))
    out, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            out.append(c)
            todo.append(c)
    return out


def program_env(home: Path, overrides: dict[str, str | None] | None = None) -> dict[str, str]:
    """The sandbox's environment with a home, runtime and temporary directory of the test's own
    and a neutral locale; an override of None removes the variable."""
    env = dict(os.environ)
    for k in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "PYTEST_CURRENT_TEST"):
        env.pop(k, None)
    env["LANG"] = "C.UTF-8"
    for sub, var in (("home", "HOME"), ("runtime", "XDG_RUNTIME_DIR"), ("tmp", "TMPDIR")):
        d = home / sub
        d.mkdir(mode=0o700, parents=True, exist_ok=True)
        env[var] = str(d)
    for k, v in (overrides or {}).items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return env


# -- recording stand-ins ----------------------------------------------------------------------


class FakeLog:
    """What the recording stand-ins (spd-say, xdg-open, test installers) were called with."""

    def __init__(self, directory: str | None = None):
        self.dir = Path(directory or os.environ["VIREL_FAKE_LOG"])

    def records(self, prog: str) -> list[dict]:
        path = self.dir / f"{prog}.jsonl"
        if not path.exists():
            return []
        return [json.loads(line) for line in path.read_text().splitlines() if line]

    def calls(self, prog: str) -> list[list[str]]:
        """The argument lists of every call, argv[0] left out, oldest first."""
        return [r["argv"] for r in self.records(prog)]

    def wait_calls(self, prog: str, count: int, timeout: float = 10) -> list[list[str]]:
        return wait_until(lambda: c if len(c := self.calls(prog)) >= count else None, timeout,
                          f"{count} call(s) of {prog}")

    def clear(self) -> None:
        for p in self.dir.glob("*.jsonl"):
            p.unlink()

    def dump(self) -> str:
        return "\n".join(f"{p.name}: {p.read_text()}" for p in sorted(self.dir.glob("*.jsonl")))


def make_installer(prog: str = "installer", exit_code: int = 0) -> bytes:
    """A #!/bin/sh installer that records its arguments under `prog` like the other
    stand-ins, then exits with exit_code. Its log directory is fixed now, so it records even
    when started with a cleared environment."""
    log = os.environ.get("VIREL_FAKE_LOG", "")
    return (
        "#!/bin/sh\n"
        f"VIREL_FAKE_LOG=\"${{VIREL_FAKE_LOG:-{log}}}\" exec /usr/bin/python3 "
        f"'{FAKES_DIR / 'recorder'}' --prog '{prog}' --exit {int(exit_code)} --argv0 \"$0\" "
        "-- \"$@\"\n"
    ).encode()


# -- keyring ------------------------------------------------------------------------------------


class Keyring:
    """The sandbox's Secret Service through secret-tool, as a user would inspect it."""

    SCHEMA = ("xdg:schema", "org.freedesktop.Secret.Generic")

    @staticmethod
    def _attrs(attrs: dict[str, str]) -> list[str]:
        return [x for kv in attrs.items() for x in kv]

    def store(self, secret: str, label: str = "test", **attrs: str) -> None:
        # Without the schema attribute a schema-matching lookup may miss the item for a while.
        run(["secret-tool", "store", "--label", label, *self.SCHEMA, *self._attrs(attrs)],
            input=secret)

    def lookup(self, **attrs: str) -> str | None:
        r = run(["secret-tool", "lookup", *self._attrs(attrs)], check=False)
        return r.stdout if r.returncode == 0 else None

    def clear(self, **attrs: str) -> None:
        run(["secret-tool", "clear", *self._attrs(attrs)], check=False)
