"""The platform's API, as far as the desktop shells use it: users with access tokens, one-time
tickets, client sessions with rotating refresh tokens, logout everywhere, and the session page
that signs a browser in with a ticket. Standard library only; see http_types.py.

Endpoints (all JSON, camel-case keys):
    POST /api/sso/ticket          Authorization: Bearer <access>   -> {ticket}
    POST /api/sso/client-session  {ticket}            -> {user: {id}, token, refreshToken}
    POST /api/auth/refresh        {refreshToken}      -> {token, refreshToken}; the old one dies
    POST /api/auth/logout         {everywhere, refreshToken} -> {ok}; everywhere ends every
                                  session of the user, otherwise only the token's own
    GET  /api/sso/session?ticket=..&next=..   redeems the ticket, sets the session cookie and
                                  redirects (302) to next; 401 for a ticket that is not valid
    GET  /api/me                  {user: {id}} for the session cookie, else 401
Tickets, access and refresh tokens are refused with 401 once used up or ended.

Control calls, under /__control/api/ (the request log itself is the server's /__control/requests):
    POST   users       {id?}       -> {id, accessToken}: a new user (or a new token for a known
                                      one) with an access token for /api/sso/ticket
    GET    users/<id>              -> {id, sessions, webSessions}: counts of live sessions
    POST   faults      {path, kind, once?: true, delay_s?, head_delay_s?, length?}
                       the next call (or every call, once=false) of that endpoint answers:
                         "401", "403", "500"    that status
                         "slow"                 the normal reply after delay_s (default 10 s)
                         "slow-body"            status and headers (after head_delay_s,
                                                default 0), the body delay_s later
                         "drop"                 no answer, the connection closed
                         "lost-reply"           the endpoint does its work (a ticket is spent,
                                                a token rotated), then the connection closes
                                                without an answer
                         "not-json"             200 with an HTML body
                         "truncated"            200 with half of a JSON body, then closed
                         "empty-array"          200 with []
                         "short-ticket"         the ticket reply with a ticket of `length`
                                                bytes (default 15)
                         "numeric-user-id"      the client-session reply with user.id 42
                         "bom"                  the normal reply after a byte-order mark
                         "oversized"            the normal reply padded with a member "pad"
                                                to `length` bytes (default 1 MiB + 1)
    DELETE faults                  forget every fault
    POST   reset                   forget users, sessions and faults (also /__control/reset)
"""

from __future__ import annotations

import itertools
import secrets
import threading
from dataclasses import dataclass, field

from http_types import Request, Response

SESSION_COOKIE = "virel_session"
ENDPOINTS = ("/api/sso/ticket", "/api/sso/client-session", "/api/auth/refresh",
             "/api/auth/logout", "/api/sso/session", "/api/me")
FAULT_KINDS = ("401", "403", "500", "slow", "slow-body", "drop", "lost-reply", "not-json",
               "truncated", "empty-array", "short-ticket", "numeric-user-id", "bom", "oversized")
OVERSIZED_DEFAULT = (1 << 20) + 1
DEFAULT_DELAY_S = 10.0  # beyond the shells' 8 s total time-out


@dataclass
class Fault:
    kind: str
    once: bool
    delay_s: float
    length: int | None = None  # short-ticket: 15; oversized: OVERSIZED_DEFAULT
    head_delay_s: float = 0.0


@dataclass
class State:
    users: set[str] = field(default_factory=set)
    access: dict[str, tuple[str, int | None]] = field(default_factory=dict)  # -> (user, session)
    tickets: dict[str, str] = field(default_factory=dict)  # -> user
    refresh: dict[str, tuple[str, int]] = field(default_factory=dict)  # -> (user, session)
    web: dict[str, str] = field(default_factory=dict)  # session cookie -> user
    faults: dict[str, list[Fault]] = field(default_factory=dict)


LOCK = threading.Lock()  # guards STATE and the counters
STATE = State()
SESSION_IDS = itertools.count(1)
USER_IDS = itertools.count(1)


def reset() -> None:
    global STATE
    with LOCK:
        STATE = State()


def token() -> str:
    return secrets.token_urlsafe(32)


def error(status: int, text: str) -> Response:
    return Response.json({"error": text}, status)


def body_of(request: Request) -> dict:
    try:
        value = request.json()
    except (ValueError, UnicodeDecodeError):
        return {}
    return value if isinstance(value, dict) else {}


def take_fault(path: str) -> Fault | None:
    with LOCK:
        queue = STATE.faults.get(path)
        if not queue:
            return None
        fault = queue[0]
        if fault.once:
            queue.pop(0)
        return fault


def faulty(fault: Fault, normal) -> Response:
    """The reply that a fault makes of the endpoint's normal reply (computed only if needed)."""
    if fault.kind in ("401", "403", "500"):
        return error(int(fault.kind), f"injected {fault.kind}")
    if fault.kind == "drop":
        return Response(drop=True)
    if fault.kind == "not-json":
        return Response(200, {"Content-Type": "text/html"}, b"<html>not json</html>")
    if fault.kind == "empty-array":
        return Response.json([])
    if fault.kind == "truncated":
        return Response(200, {"Content-Type": "application/json", "Content-Length": "64",
                              "Connection": "close"}, b'{"ticket":"abc')
    resp = normal()
    if fault.kind == "lost-reply":
        return Response(drop=True)
    if fault.kind == "bom":
        resp.body = "\ufeff".encode() + resp.body
    elif fault.kind == "oversized":
        resp.body = padded(resp.body, fault.length or OVERSIZED_DEFAULT)
    elif fault.kind == "slow":
        resp.delay_s = fault.delay_s
    elif fault.kind == "slow-body":
        resp.delay_s = fault.head_delay_s
        resp.body_delay_s = fault.delay_s
    return resp


def padded(body: bytes, length: int) -> bytes:
    """A JSON object reply grown to exactly `length` bytes by a member that nobody reads."""
    head = body[:-1] + b',"pad":"'
    fill = length - len(head) - 2
    if fill < 0:
        raise ValueError(f"a reply of {len(body)} bytes does not fit in {length}")
    return head + b"x" * fill + b'"}'


# -- endpoints -------------------------------------------------------------------------------


def new_session(user: str) -> tuple[str, str]:
    """A client session: an access token and its first refresh token. Caller holds LOCK."""
    session = next(SESSION_IDS)
    access, refresh = token(), token()
    STATE.access[access] = (user, session)
    STATE.refresh[refresh] = (user, session)
    return access, refresh


def ticket(request: Request, length: int | None) -> Response:
    auth = request.headers.get("authorization", "")
    if not auth.startswith("Bearer "):
        return error(401, "no access token")
    with LOCK:
        owner = STATE.access.get(auth[len("Bearer "):])
        if owner is None:
            return error(401, "access token not valid")
        value = token()
        STATE.tickets[value] = owner[0]
    return Response.json({"ticket": value if length is None else value[:length]})


def client_session(request: Request, numeric_id: bool) -> Response:
    value = body_of(request).get("ticket")
    with LOCK:
        user = STATE.tickets.pop(value, None) if isinstance(value, str) else None
        if user is None:
            return error(401, "ticket not valid")
        access, refresh = new_session(user)
    return Response.json({"user": {"id": 42 if numeric_id else user}, "token": access,
                          "refreshToken": refresh})


def refresh_tokens(request: Request) -> Response:
    value = body_of(request).get("refreshToken")
    with LOCK:
        owner = STATE.refresh.pop(value, None) if isinstance(value, str) else None
        if owner is None:
            return error(401, "refresh token not valid")
        access, refresh = token(), token()
        STATE.access[access] = owner
        STATE.refresh[refresh] = owner
    return Response.json({"token": access, "refreshToken": refresh})


def end_sessions(keep) -> None:
    """Drops every access and refresh token whose (user, session) keep() refuses."""
    STATE.access = {k: v for k, v in STATE.access.items() if keep(v)}
    STATE.refresh = {k: v for k, v in STATE.refresh.items() if keep(v)}


def logout(request: Request) -> Response:
    data = body_of(request)
    value = data.get("refreshToken")
    with LOCK:
        owner = STATE.refresh.get(value) if isinstance(value, str) else None
        if owner is None:
            return error(401, "refresh token not valid")
        user, session = owner
        if data.get("everywhere") is True:
            # Users' own login tokens (session None) end too: everywhere means everywhere.
            end_sessions(lambda v: v[0] != user)
            STATE.web = {k: u for k, u in STATE.web.items() if u != user}
        else:
            end_sessions(lambda v: v != (user, session))
    return Response.json({"ok": True})


def session_page(request: Request) -> Response:
    with LOCK:
        user = STATE.tickets.pop(request.query.get("ticket", ""), None)
        if user is None:
            return error(401, "ticket not valid")
        cookie = token()
        STATE.web[cookie] = user
    target = request.query.get("next", "/")
    if not target.startswith("/") or target.startswith("//"):
        target = "/"
    return Response(302, [("Location", target),
                          ("Set-Cookie", f"{SESSION_COOKIE}={cookie}; Path=/; Secure; HttpOnly; "
                                         "SameSite=Lax")])


def me(request: Request) -> Response:
    with LOCK:
        user = STATE.web.get(request.cookies().get(SESSION_COOKIE, ""))
    if user is None:
        return error(401, "not signed in")
    return Response.json({"user": {"id": user}})


def handle(request: Request) -> Response | None:
    path = request.path
    if path not in ENDPOINTS:
        return None
    want = "GET" if path in ("/api/sso/session", "/api/me") else "POST"
    if request.method != want:
        return error(405, f"{path} takes {want}")
    fault = take_fault(path)
    routes = {
        "/api/sso/ticket": lambda: ticket(
            request, (fault.length or 15) if fault and fault.kind == "short-ticket" else None),
        "/api/sso/client-session": lambda: client_session(
            request, numeric_id=fault is not None and fault.kind == "numeric-user-id"),
        "/api/auth/refresh": lambda: refresh_tokens(request),
        "/api/auth/logout": lambda: logout(request),
        "/api/sso/session": lambda: session_page(request),
        "/api/me": lambda: me(request),
    }
    return faulty(fault, routes[path]) if fault else routes[path]()


# -- control ---------------------------------------------------------------------------------


def control(request: Request) -> Response | None:
    call = request.path[len("/__control/api/"):].strip("/")
    data = body_of(request)
    if call == "users" and request.method == "POST":
        with LOCK:
            user = str(data.get("id") or f"user-{next(USER_IDS)}")
            STATE.users.add(user)
            access = token()
            STATE.access[access] = (user, None)
        return Response.json({"id": user, "accessToken": access})
    if call.startswith("users/") and request.method == "GET":
        user = call[len("users/"):]
        with LOCK:
            if user not in STATE.users:
                return error(404, "no such user")
            sessions = {s for u, s in STATE.refresh.values() if u == user}
            web = sum(1 for u in STATE.web.values() if u == user)
        return Response.json({"id": user, "sessions": len(sessions), "webSessions": web})
    if call == "faults" and request.method == "POST":
        path, kind = data.get("path"), data.get("kind")
        if path not in ENDPOINTS or kind not in FAULT_KINDS:
            return error(400, f"path one of {ENDPOINTS}, kind one of {FAULT_KINDS}")
        length = data.get("length")
        fault = Fault(kind, bool(data.get("once", True)),
                      float(data.get("delay_s") or DEFAULT_DELAY_S),
                      None if length is None else int(length), float(data.get("head_delay_s") or 0))
        with LOCK:
            STATE.faults.setdefault(path, []).append(fault)
        return Response.json({"ok": True})
    if call == "faults" and request.method == "DELETE":
        with LOCK:
            STATE.faults.clear()
        return Response.json({"ok": True})
    if call == "reset" and request.method == "POST":
        reset()
        return Response.json({"ok": True})
    return None
