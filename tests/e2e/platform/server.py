#!/usr/bin/python3
"""The stand-in platform: pages, API hand-off and the tests' control interface.

Serves the launcher at /, /index.html and /home, panel pages at /app/<name> (and below), pages
that tests register at run time, and hands /api/ to api.py (see http_types.py). Every HTML page
carries the test agent (agent.js). Test interfaces:

- /__agent/... on every host: the agents' register, poll and result calls (PUT) and bye
  (a beacon).
- /__control/... on the control host only:
    GET  health                  {"ok": true}
    POST run         {script, href_prefix?, href_regex?, label?, top?, timeout?}
                     runs script in the newest live agent that matches (waiting for one up to
                     the time-out) -> {"value": v} or {"error": text}; 504 when nothing answered
    GET  agents                  every agent seen, newest last
    POST wait_agent  {href_prefix?, href_regex?, label?, top?, after?, timeout?}
                     the newest live matching agent whose seq is above `after`; 504 on time-out
    GET  requests?since=N        the request log (pages and API; not agent or control calls)
    POST requests/reset
    POST page        {path, host?, html? | body_b64?, content_type?, status?, headers?,
                      label?, agent?, delay_s?}   serve at path (query ignored), on host or all
    POST reset                   forget pages, agents and the request log; api.reset()
    *    api/...                 api.control(request)
"""

from __future__ import annotations

import argparse
import base64
import html
import itertools
import json
import re
import select
import signal
import socket
import ssl
import sys
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qsl, urlsplit

import api
from http_types import Request, Response

AGENT_JS = (Path(__file__).parent / "agent.js").read_text()
POLL_HOLD_S = 20.0  # how long an agent's poll waits for a script before it is renewed
ALIVE_GRACE_S = 3.0  # an agent between two polls still counts as alive for this long
MAX_RUN_TIMEOUT_S = 120.0


class Agent:
    def __init__(self, seq: int, info: dict, host: str, port: int):
        self.seq = seq
        self.id = f"a{seq}"
        self.href = str(info.get("href", ""))
        self.label = str(info.get("label", ""))
        self.top = bool(info.get("top", False))
        self.name = str(info.get("name", ""))
        self.early = info.get("early", {})
        self.host = host
        self.port = port
        self.registered_at = time.time()
        self.polling = 0  # open polls whose client is still connected
        self.last_poll_end = time.monotonic()
        self.gone = False
        self.jobs: list[dict] = []  # waiting to be picked up

    def alive(self) -> bool:
        if self.gone:
            return False
        return self.polling > 0 or time.monotonic() - self.last_poll_end < ALIVE_GRACE_S

    def view(self) -> dict:
        keys = ("seq", "id", "href", "label", "top", "name", "early", "host", "port",
                "registered_at")
        return {k: getattr(self, k) for k in keys} | {"alive": self.alive()}


class State:
    """Everything the server remembers; one lock, one condition for all waiting."""

    def __init__(self) -> None:
        self.cond = threading.Condition()
        self.agent_seq = itertools.count(1)
        self.job_seq = itertools.count(1)
        self.request_seq = itertools.count(1)
        self.agents: dict[str, Agent] = {}
        self.results: dict[int, dict] = {}
        self.requests: list[dict] = []
        self.pages: dict[tuple[str, str], dict] = {}

    def reset(self) -> None:
        with self.cond:
            for a in self.agents.values():
                a.gone = True
            self.agents.clear()
            self.results.clear()
            self.requests.clear()
            self.pages.clear()
            self.cond.notify_all()


STATE = State()


def matches(agent: Agent, match: dict) -> bool:
    if not agent.alive():
        return False
    if match.get("href_prefix") is not None and not agent.href.startswith(match["href_prefix"]):
        return False
    if match.get("href_regex") is not None and not re.search(match["href_regex"], agent.href):
        return False
    if match.get("label") is not None and agent.label != match["label"]:
        return False
    if match.get("top") is not None and agent.top != bool(match["top"]):
        return False
    return agent.seq > int(match.get("after", 0))


def newest_match(match: dict) -> Agent | None:
    found = [a for a in STATE.agents.values() if matches(a, match)]
    return max(found, key=lambda a: a.seq) if found else None


def describe(match: dict) -> str:
    keys = ("href_prefix", "href_regex", "label", "top", "after")
    return ", ".join(f"{k}={match[k]!r}" for k in keys if match.get(k) is not None) or "any page"


def timeout_of(match: dict) -> float:
    return min(float(match.get("timeout", 10.0)), MAX_RUN_TIMEOUT_S)


def run_script(match: dict) -> tuple[int, dict]:
    deadline = time.monotonic() + timeout_of(match)
    with STATE.cond:
        while True:
            agent = newest_match(match)
            if agent is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    known = [f"{a.href} ({a.label}, {'alive' if a.alive() else 'gone'})"
                             for a in STATE.agents.values()]
                    return 504, {"error": f"no live agent for {describe(match)}; agents: {known}"}
                STATE.cond.wait(min(left, 0.25))
                continue
            job_id = next(STATE.job_seq)
            job = {"job": job_id, "script": str(match["script"])}
            agent.jobs.append(job)
            STATE.cond.notify_all()
            while job_id not in STATE.results:
                left = deadline - time.monotonic()
                if agent.gone or not agent.alive():
                    if job in agent.jobs:  # never picked up: try the next matching agent
                        agent.jobs.remove(job)
                        break
                    return 200, {"error": f"the page went away before the script finished "
                                          f"({agent.href})", "unloaded": True}
                if left <= 0:
                    if job in agent.jobs:
                        agent.jobs.remove(job)
                    return 504, {"error": f"script timed out in {agent.href} ({agent.label})"}
                STATE.cond.wait(min(left, 0.25))
            else:
                return 200, STATE.results.pop(job_id)


def wait_agent(match: dict) -> tuple[int, dict]:
    deadline = time.monotonic() + timeout_of(match)
    with STATE.cond:
        while (agent := newest_match(match)) is None:
            left = deadline - time.monotonic()
            if left <= 0:
                return 504, {"error": f"no agent appeared for {describe(match)}"}
            STATE.cond.wait(min(left, 0.25))
        return 200, agent.view()


def inject_agent(doc: str, label: str) -> str:
    script = "<script>" + AGENT_JS.replace("__LABEL__", json.dumps(label)) + "</script>"
    for pattern in (r"<head\b[^>]*>", r"<html\b[^>]*>", r"<!doctype[^>]*>"):
        m = re.search(pattern, doc, re.IGNORECASE)
        if m:
            return doc[: m.end()] + script + doc[m.end():]
    return script + doc


def page(title: str, body: str, label: str) -> str:
    doc = (f"<!doctype html><html><head><meta charset='utf-8'><title>{html.escape(title)}</title>"
           f"</head><body>{body}</body></html>")
    return inject_agent(doc, label)


def launcher_page() -> str:
    links = "".join(f"<li><a href='/app/{n}'>{n}</a></li>" for n in ("mapquill", "browser"))
    return page("Virel", f"<h1>Virel</h1><ul id='panels'>{links}</ul>", "launcher")


def panel_page(name: str) -> str:
    return page(name, f"<h1 id='panel'>{html.escape(name)}</h1>", f"panel:{name}")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 120  # idle keep-alive connections end eventually
    server_version = "VirelStandIn/1"

    def setup(self) -> None:
        super().setup()
        # Headers and body go out as separate writes; without this, Nagle's algorithm and the
        # client's delayed ACK add 40 ms to every reply.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.do_handshake()

    def log_message(self, fmt: str, *args) -> None:
        pass  # requests are logged by dispatch, without the agents' polling noise

    def do_ANY(self) -> None:
        try:
            self.dispatch()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout):
            self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_ANY

    # -- request -----------------------------------------------------------------------------

    def read_body(self) -> bytes:
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline().strip():
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def make_request(self) -> Request:
        parts = urlsplit(self.path)
        headers: dict[str, str] = {}
        for name, value in self.headers.items():
            name = name.lower()
            headers[name] = f"{headers[name]}, {value}" if name in headers else value
        host = headers.get("host", "").lower()
        host = host.rsplit(":", 1)[0] if not host.endswith("]") and ":" in host else host
        return Request(
            method=self.command,
            scheme=self.server.scheme,
            host=host,
            port=self.server.server_address[1],
            path=parts.path or "/",
            query=dict(parse_qsl(parts.query, keep_blank_values=True)),
            headers=headers,
            body=self.read_body(),
        )

    def dispatch(self) -> None:
        req = self.make_request()
        if req.path.startswith("/__agent/"):
            return self.send(self.agent_call(req))
        if req.path.startswith("/__control/"):
            if req.host != self.server.control_host:
                return self.send(Response.json({"error": "control lives on the control host"}, 404))
            return self.send(self.control_call(req))
        record = {
            "seq": next(STATE.request_seq), "time": time.time(), "method": req.method,
            "scheme": req.scheme, "host": req.host, "port": req.port, "path": req.path,
            "target": self.path, "query": req.query, "headers": req.headers,
            "body": req.body.decode("utf-8", "replace"), "status": None,
        }
        with STATE.cond:
            STATE.requests.append(record)
        resp = self.content(req)
        record["status"] = resp.status
        print(f"{req.method} {req.scheme}://{req.host}:{req.port}{self.path} -> {resp.status}",
              flush=True)
        self.send(resp)

    def content(self, req: Request) -> Response:
        with STATE.cond:
            registered = STATE.pages.get((req.host, req.path)) or STATE.pages.get(("*", req.path))
        if registered:
            return registered_page(registered)
        if req.path.startswith("/api/"):
            return call_api(api.handle, req)
        if req.path in ("/", "/index.html", "/home"):
            return html_reply(launcher_page())
        m = re.fullmatch(r"/app/([^/]+)(/.*)?", req.path)
        if m:
            return html_reply(panel_page(m.group(1)))
        return html_reply(page("Not found", "<h1>Not found</h1>", "not-found"), 404)

    # -- agents ------------------------------------------------------------------------------

    def agent_call(self, req: Request) -> Response:
        call = req.path[len("/__agent/"):]
        try:
            data = json.loads(req.body or b"{}") if call != "result" else None
        except ValueError:
            data = {}
        agent_id = req.query.get("id", "")
        if req.method == "OPTIONS":  # the preflight of a PUT from an opaque origin
            return cors(Response(204, {"Access-Control-Allow-Methods": "PUT, POST",
                                       "Access-Control-Allow-Headers": "content-type",
                                       "Access-Control-Max-Age": "600"}))
        with STATE.cond:
            if call == "register":
                agent = Agent(next(STATE.agent_seq), data or {}, req.host, req.port)
                STATE.agents[agent.id] = agent
                STATE.cond.notify_all()
                return cors(Response.json({"id": agent.id}))
            agent = STATE.agents.get(agent_id)
            if agent is None or agent.gone:
                return cors(Response(status=410))
            if call == "bye":
                agent.gone = True
                STATE.cond.notify_all()
                return cors(Response(status=204))
            if call == "result":
                try:
                    STATE.results[int(req.query["job"])] = json.loads(req.body)
                except (KeyError, ValueError):
                    return cors(Response(status=400))
                STATE.cond.notify_all()
                return cors(Response(status=204))
            if call == "poll":
                agent.href = str((data or {}).get("href", agent.href))
                return cors(self.poll(agent))
        return cors(Response(status=404))

    def poll(self, agent: Agent) -> Response:
        """Holds the poll until a script is queued; called with the state lock held."""
        agent.polling += 1
        STATE.cond.notify_all()
        deadline = time.monotonic() + POLL_HOLD_S
        try:
            while not agent.jobs and not agent.gone:
                left = deadline - time.monotonic()
                if left <= 0:
                    return Response(status=204)
                STATE.cond.wait(min(left, 0.5))
                if self.client_gone():
                    agent.gone = True
                    STATE.cond.notify_all()
                    return Response(drop=True)
            if agent.gone:
                return Response(status=410)
            return Response.json(agent.jobs.pop(0))
        finally:
            agent.polling -= 1
            agent.last_poll_end = time.monotonic()

    def client_gone(self) -> bool:
        # The client sends nothing more on a connection whose reply it awaits, so readable
        # means closed: the page was left or its process ended.
        try:
            return bool(select.select([self.connection], [], [], 0)[0])
        except (OSError, ValueError):
            return True

    # -- control -----------------------------------------------------------------------------

    def control_call(self, req: Request) -> Response:
        call = req.path[len("/__control/"):]
        if call.startswith("api/"):
            return call_api(api.control, req)
        try:
            data = json.loads(req.body) if req.body else {}
        except ValueError as e:
            return Response.json({"error": f"body is not JSON: {e}"}, 400)
        if call == "health":
            return Response.json({"ok": True})
        if call == "run":
            if "script" not in data:
                return Response.json({"error": "script missing"}, 400)
            status, out = run_script(data)
            return Response.json(out, status)
        if call == "wait_agent":
            status, out = wait_agent(data)
            return Response.json(out, status)
        if call == "agents":
            with STATE.cond:
                return Response.json([a.view() for a in STATE.agents.values()])
        if call == "requests":
            since = int(req.query.get("since", 0))
            with STATE.cond:
                return Response.json([r for r in STATE.requests if r["seq"] > since])
        if call == "requests/reset":
            with STATE.cond:
                STATE.requests.clear()
            return Response.json({"ok": True})
        if call == "page":
            if not str(data.get("path", "")).startswith("/"):
                return Response.json({"error": "path must start with /"}, 400)
            with STATE.cond:
                STATE.pages[(str(data.get("host") or "*").lower(), data["path"])] = data
            return Response.json({"ok": True})
        if call == "reset":
            STATE.reset()
            if hasattr(api, "reset"):
                api.reset()
            return Response.json({"ok": True})
        return Response.json({"error": f"unknown control call {call!r}"}, 404)

    # -- reply -------------------------------------------------------------------------------

    def send(self, resp: Response) -> None:
        if resp.delay_s:
            time.sleep(resp.delay_s)
        if resp.drop:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        self.send_response(resp.status)
        names = set()
        for name, value in resp.header_pairs():
            names.add(name.lower())
            self.send_header(name, value)
        if "content-length" not in names:
            self.send_header("Content-Length", str(len(resp.body)))
        if "cache-control" not in names:
            self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.flush()
        if resp.body_delay_s:
            time.sleep(resp.body_delay_s)
        if self.command != "HEAD":
            self.wfile.write(resp.body)
        self.wfile.flush()


def cors(resp: Response) -> Response:
    # Agents in sandboxed frames have an opaque origin; let them reach the server too.
    pairs = list(resp.header_pairs()) + [("Access-Control-Allow-Origin", "*")]
    resp.headers = pairs
    return resp


def html_reply(doc: str, status: int = 200) -> Response:
    return Response(status, {"Content-Type": "text/html; charset=utf-8"}, doc.encode("utf-8"))


def registered_page(p: dict) -> Response:
    headers = dict(p.get("headers") or {})
    if p.get("body_b64") is not None:
        body = base64.b64decode(p["body_b64"])
        headers.setdefault("Content-Type", p.get("content_type") or "application/octet-stream")
    else:
        doc = str(p.get("html", ""))
        if p.get("agent", True):
            doc = inject_agent(doc, str(p.get("label") or p["path"]))
        body = doc.encode("utf-8")
        headers.setdefault("Content-Type", p.get("content_type") or "text/html; charset=utf-8")
    delay = float(p.get("delay_s") or 0)
    return Response(int(p.get("status", 200)), headers, body, delay_s=delay)


def call_api(fn, req: Request) -> Response:
    try:
        resp = fn(req)
    except Exception:
        traceback.print_exc()
        return Response.json({"error": "stand-in API raised"}, 500)
    return resp if resp is not None else Response.json({"error": "not found"}, 404)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, addr, scheme: str, control_host: str, tls: ssl.SSLContext | None):
        super().__init__(addr, Handler)
        self.scheme = scheme
        self.control_host = control_host
        if tls:
            # The handshake happens on the request's own thread (Handler.setup).
            self.socket = tls.wrap_socket(self.socket, server_side=True,
                                          do_handshake_on_connect=False)


def address(text: str) -> tuple[str, int]:
    host, _, port = text.rpartition(":")
    return host, int(port)


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--https", action="append", default=[], type=address)
    ap.add_argument("--http", action="append", default=[], type=address)
    ap.add_argument("--control-host", default="app.virel.test")
    args = ap.parse_args()

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    tls.set_alpn_protocols(["http/1.1"])
    # Bind every port before serving any, so that one answering means all are there.
    servers = [Server(a, "https", args.control_host, tls) for a in args.https]
    servers += [Server(a, "http", args.control_host, None) for a in args.http]
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("serving " + " ".join(f"{s.scheme}://{s.server_address[0]}:{s.server_address[1]}"
                                for s in servers), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        signal.pause()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
