"""Ways to take away what the sign-in relies on, for one program at a time: the platform (a
dead proxy), its certificate (a bundle without the sandbox's CA, bind-mounted in a mount
namespace of the program's own) and the secret store (a bus address with nothing behind it,
or a keyring of the test's own that the test kills)."""

from __future__ import annotations

import os
import signal
import subprocess
import time
from pathlib import Path

import harness

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"
SESSION_CONF = harness.E2E_DIR / "sandbox" / "session.conf"

# curl takes proxies from the environment; nothing listens on the discard port.
PLATFORM_DOWN = {"https_proxy": "http://127.0.0.1:9", "HTTPS_PROXY": "http://127.0.0.1:9"}
NO_SECRET_STORE = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}


def untrusted_wrap(tmp: Path) -> tuple[str, ...]:
    """A command prefix under which the sandbox's certificate authority is not trusted."""
    ca = Path(os.environ["VIREL_SANDBOX_CA"]).read_text().strip()
    bundle = Path(SYSTEM_BUNDLE).read_text().replace(ca, "")
    path = tmp / "bundle-without-test-ca.crt"
    path.write_text(bundle)
    script = f'mount --bind "$0" {SYSTEM_BUNDLE} && exec "$@"'
    return ("unshare", "--mount", "--", "sh", "-c", script, str(path))


class PrivateKeyring:
    """A D-Bus session with a gnome-keyring of its own, so that a test can kill it."""

    def __init__(self, tmp: Path):
        self.home = tmp / "keyring-home"
        self.home.mkdir(parents=True, exist_ok=True)
        out = harness.run(["dbus-daemon", f"--config-file={SESSION_CONF}",
                           f"--address=unix:path={tmp}/keyring-bus", "--fork", "--nopidfile",
                           "--print-address=1", "--print-pid=1"]).stdout.split()
        self.address, self.bus_pid = out[0], int(out[1])
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}
        env = os.environ | self.env | {"HOME": str(self.home)}
        self.keyring = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env)
        self.keyring.stdin.write(b"virel-private")
        self.keyring.stdin.close()
        harness.wait_until(self.ready, 10, "the private keyring")

    def ready(self) -> bool:
        r = harness.run(["dbus-send", "--session", "--print-reply=literal",
                         "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                         "org.freedesktop.Secret.Service.ReadAlias", "string:default"],
                        check=False, env=os.environ | self.env)
        return "/collection/" in r.stdout

    def stop_keyring(self) -> None:
        """Freezes the keyring: calls to it wait for an answer that does not come."""
        self.keyring.send_signal(signal.SIGSTOP)

    def resume_keyring(self) -> None:
        self.keyring.send_signal(signal.SIGCONT)

    def kill_keyring(self) -> None:
        if self.keyring.poll() is None:
            self.keyring.send_signal(signal.SIGKILL)
            self.keyring.wait(5)

    def close(self) -> None:
        self.kill_keyring()
        try:
            os.kill(self.bus_pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def elapsed(since: float) -> float:
    return time.monotonic() - since


def environment_fault(fault: str, tmp: Path) -> tuple[dict[str, str], tuple[str, ...]]:
    """The environment and command prefix of a program that meets `fault`: "down",
    "untrusted" or "no-vault"."""
    if fault == "down":
        return dict(PLATFORM_DOWN), ()
    if fault == "untrusted":
        return {}, untrusted_wrap(tmp)
    if fault == "no-vault":
        return dict(NO_SECRET_STORE), ()
    raise ValueError(fault)
