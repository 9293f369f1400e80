"""A test's client of the stand-in platform's API controls (see api.py). The request log comes
from the server's own control interface."""

from __future__ import annotations

import sys
from pathlib import Path
from typing import Any

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import harness  # noqa: E402


class PlatformApi:
    def __init__(self, platform: harness.Platform | None = None):
        self.platform = platform or harness.Platform()

    def _ok(self, method: str, path: str, body: Any = None) -> Any:
        status, out = self.platform.control_api(method, path, body)
        if status != 200:
            raise AssertionError(f"api control {path}: {status} {out}")
        return out

    def create_user(self, user_id: str | None = None) -> tuple[str, str]:
        """A user (new, or known) and a fresh access token: (id, access token)."""
        out = self._ok("POST", "users", {"id": user_id} if user_id else {})
        return out["id"], out["accessToken"]

    def user(self, user_id: str) -> dict:
        """{id, sessions, webSessions}: how many sessions of the user are live."""
        return self._ok("GET", f"users/{user_id}")

    def set_fault(self, path: str, kind: str, *, once: bool = True,
                  delay_s: float | None = None) -> None:
        body: dict[str, Any] = {"path": path, "kind": kind, "once": once}
        if delay_s is not None:
            body["delay_s"] = delay_s
        self._ok("POST", "faults", body)

    def clear_faults(self) -> None:
        self._ok("DELETE", "faults")

    def requests(self, path: str | None = None) -> list[dict]:
        """API requests received, oldest first: method, path, headers, body, status, ..."""
        return self.platform.requests(path=path)

    def reset(self) -> None:
        """Forgets users, sessions, faults and the request log."""
        self.platform.reset()
