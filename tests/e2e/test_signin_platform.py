"""The stand-in platform's sign-in API, which the sign-in suites rely on: tickets are spent
once, refresh tokens rotate, logout everywhere ends every session, the session page signs a
browser in, and faults last as long as asked."""

import http.client
import json
import ssl
import sys

import pytest

from harness import E2E_DIR, PLATFORM_HOST

sys.path.insert(0, str(E2E_DIR / "platform"))  # "platform" itself names a standard module
from api_client import PlatformApi  # noqa: E402


def call(method: str, path: str, body=None, headers=None) -> tuple[int, dict, dict]:
    conn = http.client.HTTPSConnection(PLATFORM_HOST, 443, context=ssl.create_default_context(),
                                       timeout=15)
    try:
        data = None if body is None else json.dumps(body).encode()
        conn.request(method, path, body=data, headers=headers or {})
        resp = conn.getresponse()
        raw = resp.read()
        try:
            value = json.loads(raw) if raw else None
        except ValueError:
            value = None
        return resp.status, {k.lower(): v for k, v in resp.getheaders()}, value
    finally:
        conn.close()


@pytest.fixture
def api(platform) -> PlatformApi:
    return PlatformApi(platform)


def ticket_for(access: str) -> str:
    status, _, out = call("POST", "/api/sso/ticket", {"panel": "kova-desktop"},
                          {"Authorization": f"Bearer {access}"})
    assert status == 200
    return out["ticket"]


def client_session(access: str) -> dict:
    status, _, out = call("POST", "/api/sso/client-session", {"ticket": ticket_for(access)})
    assert status == 200
    return out


def test_session_page_signs_in_once_and_stays_on_the_platform(api):
    user, access = api.create_user("ana")
    ticket = ticket_for(access)
    page = f"/api/sso/session?ticket={ticket}&next=%2Fapp%2Fmapquill%3Fx%3D1"
    status, headers, _ = call("GET", page)
    assert status == 302
    assert headers["location"] == "/app/mapquill?x=1"
    cookie = headers["set-cookie"].split(";")[0]
    assert call("GET", "/api/me", headers={"Cookie": cookie})[2] == {"user": {"id": user}}
    assert call("GET", f"/api/sso/session?ticket={ticket}&next=%2F")[0] == 401

    page = f"/api/sso/session?ticket={ticket_for(access)}&next=%2F%2Fevil.test"
    status, headers, _ = call("GET", page)
    assert (status, headers["location"]) == (302, "/")


def test_refresh_rotates_and_logout_everywhere_ends_every_session(api):
    user, access = api.create_user("ben")
    first, second = client_session(access), client_session(access)
    status, _, pair = call("POST", "/api/auth/refresh", {"refreshToken": first["refreshToken"]})
    assert status == 200 and pair["refreshToken"] != first["refreshToken"]
    assert call("POST", "/api/auth/refresh", {"refreshToken": first["refreshToken"]})[0] == 401

    # Without everywhere only the token's own session ends.
    assert call("POST", "/api/auth/logout", {"refreshToken": second["refreshToken"]})[0] == 200
    assert api.user(user)["sessions"] == 1
    call("GET", f"/api/sso/session?ticket={ticket_for(access)}&next=%2F")
    assert api.user(user)["webSessions"] == 1

    assert call("POST", "/api/auth/logout",
                {"everywhere": True, "refreshToken": pair["refreshToken"]})[0] == 200
    assert api.user(user) == {"id": user, "sessions": 0, "webSessions": 0}
    assert call("POST", "/api/sso/ticket", {}, {"Authorization": f"Bearer {access}"})[0] == 401


def test_faults_last_once_or_until_cleared(api):
    _, access = api.create_user("cy")
    api.set_fault("/api/sso/ticket", "403")
    auth = {"Authorization": f"Bearer {access}"}
    assert [call("POST", "/api/sso/ticket", {}, auth)[0] for _ in range(2)] == [403, 200]
    api.set_fault("/api/sso/ticket", "empty-array", once=False)
    assert [call("POST", "/api/sso/ticket", {}, auth)[2] for _ in range(2)] == [[], []]
    api.clear_faults()
    assert "ticket" in call("POST", "/api/sso/ticket", {}, auth)[2]
    assert [r["path"] for r in api.requests("/api/sso/ticket")] == ["/api/sso/ticket"] * 5
