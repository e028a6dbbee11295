"""The test pairing service, beside the test relay so that every room it creates can be
joined there with its access value.

"/pair" and "/pair/{scope}" take create and claim; each scope has its own codes and switches,
so tests running at once do not disturb each other. Switches (set through the control
request {"op": "pairing", "scope", "switch", "count"}): "create409" answers the next `count`
creates 409, "claim409", "status404", "status429", "no_access" (a 200 without "access") and
"other_secret" (a 200 with another secret than the one sent).
"""
import json
import secrets
import threading
import uuid


def head_and_body(request):
    head, _, body = request.partition(b"\r\n\r\n")
    headers = {}
    for line in head.decode("latin-1").split("\r\n")[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return headers, body


class Pairing:
    def __init__(self, relay):
        self.relay = relay
        self.lock = threading.Lock()
        self.codes = {}     # (scope, code) -> {"secret", "access", "room"}
        self.rooms = {}     # room -> access: a room keeps its access value over every code
        self.switches = {}  # scope -> {switch: count}

    def control(self, request):
        with self.lock:
            self.switches.setdefault(request["scope"], {})[request["switch"]] = int(
                request.get("count", 1))
        return {"ok": True}

    def take(self, scope, switch):
        with self.lock:
            left = self.switches.get(scope, {}).get(switch, 0)
            if left <= 0:
                return False
            self.switches[scope][switch] = left - 1
            return True

    def handle(self, scope, body):
        try:
            request = json.loads(body)
        except ValueError:
            return 400, b""
        action = request.get("action")
        for status in (404, 429):
            if self.take(scope, f"status{status}"):
                return status, b""
        if action == "create":
            if self.take(scope, "create409"):
                return 409, b""
            code, room, secret = request["code"], request["room"], request["secret"]
            with self.lock:
                if (scope, code) in self.codes:
                    return 409, b""
                access = self.rooms.setdefault(room, secrets.token_hex(16))
                self.codes[(scope, code)] = {"secret": secret, "access": access, "room": room}
            self.relay.control({"op": "room", "room": room, "access": access})
            if self.take(scope, "no_access"):
                return 200, json.dumps({"secret": secret}).encode()
            if self.take(scope, "other_secret"):
                return 200, json.dumps({"secret": str(uuid.uuid4()).upper(),
                                        "access": access}).encode()
            return 200, json.dumps({"secret": secret, "access": access}).encode()
        if action == "claim":
            if self.take(scope, "claim409"):
                return 409, b""
            with self.lock:
                entry = self.codes.pop((scope, request.get("code")), None)
            if entry is None:
                return 404, b""
            return 200, json.dumps({"secret": entry["secret"], "access": entry["access"]}).encode()
        return 400, b""


class Services:
    """Routes the control listener's requests."""

    def __init__(self, relay):
        self.relay = relay
        self.pairing = Pairing(relay)

    def control(self, request):
        if request.get("op") == "pairing":
            return self.pairing.control(request)
        return self.relay.control(request)

    def route(self, path, request):
        _, body = head_and_body(request)
        if path == "/control":
            return 200, json.dumps(self.control(json.loads(body))).encode()
        if path == "/pair" or path.startswith("/pair/"):
            return self.pairing.handle(path[len("/pair/"):] if path != "/pair" else "", body)
        return None
