"""The request and reply of the stand-in platform, as its API module sees them.

server.py answers the pages and the test interfaces itself and hands the rest to api.py:

- every request whose path starts with /api/ (on any host and port) goes to
  ``api.handle(request) -> Response``;
- every request under /__control/api/ on the control host goes to
  ``api.control(request) -> Response``: the API's own knobs for tests (users, fault injection);
- ``api.reset()``, when the module defines it, is called by POST /__control/reset, which tests
  call between cases.

Both functions get the full path (``/api/auth/refresh``, ``/__control/api/faults``). Returning
None answers 404. An exception answers 500 and its traceback goes to the platform's log.
Handlers run on the server's request threads, several at once: guard shared state with a lock.
The server records every /api/ request (see /__control/requests) before handing it over.
"""

from __future__ import annotations

import json
from dataclasses import dataclass, field
from typing import Any, Iterable


@dataclass(frozen=True)
class Request:
    method: str  # "GET", "POST", ...
    scheme: str  # "https" or "http"
    host: str  # the Host header, lower-case, without the port
    port: int  # the port the request arrived on
    path: str  # the path without the query, as sent (not percent-decoded)
    query: dict[str, str]  # decoded query pairs; for a repeated key the last one wins
    headers: dict[str, str]  # lower-case names; repeated headers joined with ", "
    body: bytes

    def json(self) -> Any:
        """The body parsed as JSON; raises ValueError when it is not JSON."""
        return json.loads(self.body.decode("utf-8"))

    def cookies(self) -> dict[str, str]:
        """The Cookie header's pairs."""
        out = {}
        for part in self.headers.get("cookie", "").split(";"):
            name, sep, value = part.strip().partition("=")
            if sep:
                out[name] = value
        return out


@dataclass
class Response:
    status: int = 200
    # A dict, or a list of (name, value) pairs when a header repeats (Set-Cookie).
    headers: dict[str, str] | list[tuple[str, str]] = field(default_factory=dict)
    body: bytes = b""
    delay_s: float = 0.0  # wait this long before answering at all
    body_delay_s: float = 0.0  # send status and headers, then wait this long before the body
    drop: bool = False  # close the connection without any answer

    @classmethod
    def json(cls, value: Any, status: int = 200, **kw: Any) -> Response:
        """A compact JSON reply."""
        body = json.dumps(value, separators=(",", ":")).encode("utf-8")
        return cls(status=status, headers={"Content-Type": "application/json"}, body=body, **kw)

    def header_pairs(self) -> Iterable[tuple[str, str]]:
        return self.headers.items() if isinstance(self.headers, dict) else self.headers
