"""The test pairing and account services, beside the test relay so that every room it creates can be
joined there with its access value.

"/pair" and "/pair/{scope}" take create and claim; each scope has its own codes and switches,
so tests running at once do not disturb each other. Switches (set through the control
request {"op": "pairing", "scope", "switch", "count"}): "create409" answers the next `count`
creates 409, "claim409", "status404", "status429", "no_access" (a 200 without "access") and
"other_secret" (a 200 with another secret than the one sent).
"""
import base64
import hashlib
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


class Account:
    """The test account service: "/auth/{action}/" for code, login, handoff, logout, access and
    invite. It checks Origin, X-Grazeling-Desktop and, for a session's actions, Authorization,
    and counts the requests made for each e-mail address. The control request
    {"op": "browser", "launch", "digest"} plays the browser that confirms a hand-off."""

    ORIGIN = "https://localhost"

    def __init__(self):
        self.lock = threading.Lock()
        self.codes = {}      # email -> the code sent
        self.sessions = {}   # token -> email
        self.launches = {}   # launch -> digest confirmed by the browser
        self.counts = {}     # email -> requests

    def control(self, request):
        with self.lock:
            if request["op"] == "browser":
                self.launches[request["launch"]] = request["digest"]
                return {"ok": True}
            return {"ok": True, "count": self.counts.get(request["email"], 0)}

    def session_for(self, email):
        token = secrets.token_hex(32)
        with self.lock:
            self.sessions[token] = email
        return {"email": email, "id": str(uuid.uuid4()), "token": token, "name": "Test"}

    def handle(self, action, headers, body):
        try:
            request = json.loads(body)
        except ValueError:
            return 400, b""
        email = request.get("account", request.get("email", ""))
        with self.lock:
            self.counts[email] = self.counts.get(email, 0) + 1
        if headers.get("origin") != self.ORIGIN or headers.get("x-grazeling-desktop") != "1":
            return 403, b""
        reply = {}
        if action in ("logout", "access", "invite"):
            token = headers.get("authorization", "").removeprefix("Bearer ")
            with self.lock:
                if self.sessions.get(token) != request.get("account"):
                    return 401, b""
                if action == "logout":
                    self.sessions.pop(token, None)
            if action == "access":
                reply = {"now": 1000, "canInvite": request.get("action") == "sync",
                         "inviteWatchUntil": None, "pair": None, "other": [1, 2]}
            elif action == "invite":
                kind = request.get("action")
                if kind == "card":
                    reply = {"invitation": {"token": "0123456789abcdef0123456789abcdef01234567"}}
                elif kind == "issueCode":
                    reply = {"pairCode": {"code": "654321"}}
        elif action == "code":
            with self.lock:
                self.codes[email] = "246810"
        elif action == "login":
            with self.lock:
                ok = self.codes.get(email) == request.get("code")
            if not ok:
                return 403, b""
            reply = self.session_for(email)
        elif action == "handoff":
            launch, verifier = request.get("launch", ""), request.get("verifier", "")
            with self.lock:
                digest = self.launches.get(launch)
            if digest is None:
                reply = {"pending": True}
            else:
                expected = base64.urlsafe_b64encode(
                    hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
                if expected != digest:
                    return 403, b""
                with self.lock:
                    self.launches.pop(launch, None)
                reply = self.session_for(f"{launch[:8]}@handoff.test")
        else:
            return 404, b""
        return 200, json.dumps(reply).encode()


class Services:
    """Routes the control listener's requests."""

    def __init__(self, relay):
        self.relay = relay
        self.pairing = Pairing(relay)
        self.account = Account()

    def control(self, request):
        if request.get("op") == "pairing":
            return self.pairing.control(request)
        if request.get("op") in ("browser", "account_count"):
            return self.account.control(request)
        return self.relay.control(request)

    def route(self, path, request):
        headers, body = head_and_body(request)
        if path == "/control":
            return 200, json.dumps(self.control(json.loads(body))).encode()
        if path == "/pair" or path.startswith("/pair/"):
            return self.pairing.handle(path[len("/pair/"):] if path != "/pair" else "", body)
        if path.startswith("/auth/") and path.endswith("/"):
            return self.account.handle(path[len("/auth/"):-1], headers, body)
        return None
