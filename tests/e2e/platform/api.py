"""The platform's API. For now it knows no endpoint; see http_types.py for the interface."""

from http_types import Request, Response


def handle(request: Request) -> Response:
    return Response.json({"error": "not found"}, status=404)


def control(request: Request) -> Response:
    return Response.json({"error": "not found"}, status=404)


def reset() -> None:
    pass
