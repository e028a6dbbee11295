"""The test relay: a WebSocket relay of rooms, written here from RFC 6455 with the standard
library only, so that framing faults of the client show against an implementation that
shares nothing with it.

It admits upgrades on "/v2" and "/v3" whose Authorization carries the room's access value
("Bearer {access}"), sends "ready", stamps every sealed text "{ms}:{sealed}" and delivers it
to every connection of the room, the sender's included; "keep:{key}:{s}:{sealed}" is also
kept and handed to later joiners, "drop:{key}" forgets it. Everything received is recorded
for the tests to read. Fault switches change what new connections get.
"""
import base64
import hashlib
import json
import os
import select
import socket
import ssl
import struct
import threading
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
MAX_MESSAGE = 1 << 16
IDLE_S = 120.0
# The longest a waiting reader or writer sleeps before it tries its socket again.
WAIT_SLICE_S = 0.25

FAULTS = {None, "refuse401", "no_ready", "no_echo", "oversize", "close", "replay",
          "stall_handshake"}


class Closed(Exception):
    pass


def recv_exact(stream, n):
    data = b""
    while len(data) < n:
        chunk = stream.recv(n - len(data))
        if not chunk:
            raise Closed()
        data += chunk
    return data


def frame(opcode, payload):
    head = bytes([0x80 | opcode])
    n = len(payload)
    if n < 126:
        head += bytes([n])
    elif n < 65536:
        head += bytes([126]) + struct.pack(">H", n)
    else:
        head += bytes([127]) + struct.pack(">Q", n)
    return head + payload


def read_frame(stream):
    b0, b1 = recv_exact(stream, 2)
    if not b1 & 0x80:
        raise Closed()  # clients must mask
    n = b1 & 0x7F
    if n == 126:
        n = struct.unpack(">H", recv_exact(stream, 2))[0]
    elif n == 127:
        n = struct.unpack(">Q", recv_exact(stream, 8))[0]
    if n > MAX_MESSAGE:
        raise Closed()
    mask = recv_exact(stream, 4)
    payload = bytes(c ^ mask[i % 4] for i, c in enumerate(recv_exact(stream, n)))
    return bool(b0 & 0x80), b0 & 0x0F, payload


class Stream:
    """One connection's socket, read by its own thread and written by every thread that
    delivers to it. An SSL connection must never be used by two threads at once (a read
    beside a write can make the read see an end of stream that never happened), so each
    read and write holds the lock; the socket is non-blocking and waiting happens outside
    the lock."""

    WOULD_BLOCK = (ssl.SSLWantReadError, ssl.SSLWantWriteError, BlockingIOError)

    def __init__(self, conn, idle_s):
        conn.setblocking(False)
        self.conn, self.idle_s = conn, idle_s
        self.lock = threading.Lock()

    def wait(self, deadline, write):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError()
        ready = ([], [self.conn]) if write else ([self.conn], [])
        select.select(*ready, [], min(left, WAIT_SLICE_S))

    def recv(self, n):
        deadline = time.monotonic() + self.idle_s
        while True:
            with self.lock:
                try:
                    return self.conn.recv(n)
                except self.WOULD_BLOCK:
                    pass
            self.wait(deadline, write=False)

    def sendall(self, data):
        view = memoryview(data)
        deadline = time.monotonic() + self.idle_s
        while view:
            with self.lock:
                try:
                    view = view[self.conn.send(view):]
                    continue
                except self.WOULD_BLOCK:
                    pass
            self.wait(deadline, write=True)

    def shutdown(self):
        with self.lock:
            try:
                self.conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Client:
    def __init__(self, stream, room, number):
        self.stream, self.room, self.number = stream, room, number
        self.lock = threading.Lock()  # one whole frame at a time

    def send(self, opcode, payload):
        with self.lock:
            self.stream.sendall(frame(opcode, payload))


class Relay:
    def __init__(self, folder):
        self.lock = threading.Lock()
        self.access = {}      # room -> access value
        self.clients = []
        self.kept = {}        # room -> {key: sealed}
        self.last = {}        # room -> the last stamped delivery
        self.record = []      # what arrived, in order
        self.faults = {}      # room -> fault switch for its new connections
        self.count = 0
        self.folder = folder
        self.paused_until = {}  # room -> monotonic time its connections are refused until

    # -- control --------------------------------------------------------------------------
    def control(self, request):
        op = request.get("op")
        with self.lock:
            if op == "room":
                self.access[request["room"]] = request["access"]
                return {"ok": True}
            if op == "fault":
                if request.get("fault") not in FAULTS:
                    return {"ok": False}
                self.faults[request["room"]] = request.get("fault")
                return {"ok": True}
            if op == "record":
                room = request.get("room")
                return {"ok": True, "record": [r for r in self.record
                                               if room is None or r["room"] == room]}
            if op == "restart":
                # The room's relay goes down at once: its connections are dropped (what
                # they still send is neither kept nor delivered), it refuses new ones for
                # a while, and it comes back with the kept records it wrote to its file.
                room = request["room"]
                clients = [c for c in self.clients if c.room == room]
                self.clients = [c for c in self.clients if c.room != room]
                self.save_kept(room)
                self.kept.pop(room, None)
                self.load_kept(room)
                self.paused_until[room] = time.monotonic() + float(request.get("down_s", 1.0))
        if op == "restart":
            for c in clients:
                c.stream.shutdown()
            return {"ok": True}
        return {"ok": False}

    def kept_path(self, room):
        return os.path.join(self.folder, f"relay_kept_{room}.json")

    def save_kept(self, room):
        with open(self.kept_path(room), "w") as f:
            json.dump(self.kept.get(room, {}), f)

    def load_kept(self, room):
        with open(self.kept_path(room)) as f:
            self.kept[room] = json.load(f)

    def note(self, client, **what):
        with self.lock:
            self.record.append({"room": client.room, "conn": client.number, **what})

    # -- connections ----------------------------------------------------------------------
    def serve(self, conn, _name):
        stream = None
        try:
            stream = Stream(conn, IDLE_S)
            self.session(stream)
        except (OSError, Closed, ValueError):
            pass
        finally:
            with self.lock:
                self.clients = [c for c in self.clients if c.stream is not stream]
            try:
                conn.close()
            except OSError:
                pass

    def session(self, stream):
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = stream.recv(4096)
            if not chunk:
                return
            head += chunk
            if len(head) > 16384:
                return
        lines = head.split(b"\r\n\r\n")[0].decode("latin-1").split("\r\n")
        method, target, _ = lines[0].split(" ", 2)
        headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers[name.strip().lower()] = value.strip()
        room = headers.get("x-meadow", "")
        with self.lock:
            fault = self.faults.get(room)
            if time.monotonic() < self.paused_until.get(room, 0.0):
                return  # the room's relay is "down": the connection is dropped
        if fault == "stall_handshake":
            # Recorded, so that a test can wait until its client is held in the handshake.
            with self.lock:
                self.record.append({"room": room, "event": "stalled", "target": target})
            stream.idle_s = 30.0
            try:
                while stream.recv(4096):
                    pass
            except OSError:
                pass
            return
        with self.lock:
            self.count += 1
            number = self.count
            access = self.access.get(room)
        client = Client(stream, room, number)
        self.note(client, event="upgrade", target=target,
                  authorized=headers.get("authorization") == f"Bearer {access}")
        if (fault == "refuse401" or method != "GET" or target not in ("/v2", "/v3")
                or access is None or headers.get("authorization") != f"Bearer {access}"):
            stream.sendall(b"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
                         b"Connection: close\r\n\r\n")
            return
        key = headers.get("sec-websocket-key", "").encode()
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        stream.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                     b"Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + b"\r\n\r\n")
        with self.lock:
            self.clients.append(client)
            kept = list(self.kept.get(room, {}).values())
        if fault != "no_ready":
            client.send(0x1, b"ready")
            client.send(0x9, b"hb")  # the client's layer must answer it
            for sealed in kept:
                client.send(0x1, self.stamp(sealed))
        if fault == "oversize":
            client.send(0x1, b"x" * 2049)
        if fault == "close":
            client.send(0x8, struct.pack(">H", 1000))
        if fault == "replay":
            with self.lock:
                last = self.last.get(room)
            if last is not None:
                client.send(0x1, last)
        self.read_loop(client)

    def stamp(self, sealed):
        if isinstance(sealed, str):
            sealed = sealed.encode("latin-1")
        return f"{int(time.time() * 1000)}:".encode() + sealed

    def read_loop(self, client):
        message = b""
        while True:
            fin, opcode, payload = read_frame(client.stream)
            if opcode == 0x8:
                code = struct.unpack(">H", payload[:2])[0] if len(payload) >= 2 else None
                self.note(client, event="close", code=code)
                try:
                    client.send(0x8, payload[:2])
                except OSError:
                    pass
                return
            if opcode == 0x9:
                client.send(0xA, payload)
                continue
            if opcode == 0xA:
                self.note(client, event="pong", payload=payload.decode("latin-1"))
                continue
            message += payload
            if not fin:
                continue
            text, message = message, b""
            # What a connection that a restart dropped still sends is noted apart: the relay
            # never heard it.
            with self.lock:
                heard = client in self.clients
            self.note(client, event="text" if heard else "unheard", text=text.decode("latin-1"))
            self.on_text(client, text)

    def on_text(self, client, text):
        sealed = text
        if text.startswith(b"keep:"):
            _, key, _seconds, sealed = text.split(b":", 3)
        stamped = self.stamp(sealed)
        with self.lock:
            # A connection a restart dropped is no longer heard: what it sent is lost, and
            # its sender never sees it echoed.
            if client not in self.clients:
                return
            kept = self.kept.setdefault(client.room, {})
            if text.startswith(b"drop:"):
                kept.pop(text[5:].decode("latin-1"), None)
                return
            if text.startswith(b"keep:"):
                kept[key.decode("latin-1")] = sealed.decode("latin-1")
            self.last[client.room] = stamped
            targets = [c for c in self.clients if c.room == client.room]
            no_echo = self.faults.get(client.room) == "no_echo"
        for c in targets:
            if no_echo and c is client:
                continue
            try:
                c.send(0x1, stamped)
            except OSError:
                pass
