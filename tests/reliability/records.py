"""The stored sign-in record as another program of the user reads it, and ways to make one."""

from __future__ import annotations

import http.client
import json
import re
import ssl

import harness

VAULT = {"service": "virel.desktop.signin", "username": "shared"}
USER_ID = re.compile(r"[A-Za-z0-9_-]{1,64}")
TOKEN = re.compile(r"[A-Za-z0-9+\-./=_~]{16,4096}")


def parse(text: str) -> dict | None:
    """The record held by a stored text, or None when it is not a valid one."""
    try:
        value = json.loads(text)
    except ValueError:
        return None
    if not isinstance(value, dict) or value.get("v") != 1:
        return None
    uid, token = value.get("user_id"), value.get("refresh_token")
    if not (isinstance(uid, str) and USER_ID.fullmatch(uid)):
        return None
    if not (isinstance(token, str) and TOKEN.fullmatch(token)):
        return None
    return value


def call(method: str, path: str, body=None, headers=None) -> tuple[int, dict | None]:
    conn = http.client.HTTPSConnection(harness.PLATFORM_HOST, 443,
                                       context=ssl.create_default_context(), timeout=15)
    try:
        conn.request(method, path, body=None if body is None else json.dumps(body).encode(),
                     headers=headers or {})
        resp = conn.getresponse()
        raw = resp.read()
        try:
            return resp.status, json.loads(raw) if raw else None
        except ValueError:
            return resp.status, None
    finally:
        conn.close()


def ticket(access: str) -> str:
    status, out = call("POST", "/api/sso/ticket", {"panel": "kova-desktop"},
                       {"Authorization": f"Bearer {access}"})
    assert status == 200, out
    return out["ticket"]


def client_session(access: str) -> dict:
    status, out = call("POST", "/api/sso/client-session", {"ticket": ticket(access)})
    assert status == 200, out
    return out


def store_record(keyring: harness.Keyring, api, user: str) -> str:
    """Signs `user` in at the platform as a shell would and stores the shared record; gives
    the stored text."""
    _, access = api.create_user(user)
    session = client_session(access)
    text = json.dumps({"v": 1, "user_id": session["user"]["id"],
                       "refresh_token": session["refreshToken"], "updated_at": 1},
                      separators=(",", ":"))
    keyring.store(text, label="virel shared sign-in", **VAULT)
    return text
