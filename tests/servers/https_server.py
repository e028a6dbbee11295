"""The scripted HTTPS server of the transport tests.

Every request is answered by the script its path names, with exact bytes, so the client's
framing, limits and errors can be driven one by one. Each listener counts the requests it
has read, so a test can tell that a refused handshake sent nothing.
"""
import socket
import struct
import threading
import time

# A silent or slow connection is given up after this long, whatever the client does.
HOLD_S = 20.0
MAX_REQUEST_BYTES = 1 << 20


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = {}

    def add(self, listener):
        with self.lock:
            self.requests[listener] = self.requests.get(listener, 0) + 1

    def snapshot(self):
        with self.lock:
            return dict(self.requests)


def read_request(conn):
    """The raw request (head and Content-Length body), or None when the peer went away."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > MAX_REQUEST_BYTES:
            return None
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        body += chunk
    return head + b"\r\n\r\n" + body


def path_of(request):
    return request.split(b" ", 2)[1].decode("ascii", "replace")


def reset(conn):
    """Closes with a TCP reset instead of an orderly close."""
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def hold(conn):
    conn.settimeout(HOLD_S)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def answer(conn, request, counters, route):
    path = path_of(request)
    routed = route(path, request) if route is not None else None
    if routed is not None:
        status, body = routed
        conn.sendall(b"HTTP/1.1 %d X\r\nContent-Length: %d\r\n\r\n" % (status, len(body)) + body)
    elif path == "/echo/length":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(request) + request)
    elif path == "/echo/chunked":
        half = len(request) // 2
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for part in (request[:half], request[half:]):
            conn.sendall(b"%x;part\r\n" % len(part) + part + b"\r\n")
            time.sleep(0.05)
        conn.sendall(b"0\r\n\r\n")
    elif path == "/echo/close":
        conn.sendall(b"HTTP/1.1 200 OK\r\n\r\n" + request)
    elif path == "/stats":
        import json
        body = json.dumps(counters.snapshot()).encode()
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    elif path == "/silent":
        hold(conn)
    elif path == "/big":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 70000)
        hold(conn)
    elif path == "/headers33":
        conn.sendall(b"HTTP/1.1 200 OK\r\n" + b"".join(b"X-H%d: v\r\n" % i for i in range(33))
                     + b"Content-Length: 0\r\n\r\n")
    elif path == "/reset/close-framed":
        conn.sendall(b"HTTP/1.1 200 OK\r\n\r\nall of it")
        time.sleep(0.5)
        reset(conn)
        return
    elif path == "/reset/incomplete":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
        time.sleep(0.5)
        reset(conn)
        return
    elif path == "/close-before-head":
        pass
    else:
        conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")


def serve_connection(conn, name, counters, route=None):
    try:
        conn.settimeout(HOLD_S)
        request = read_request(conn)
        if request is None:
            return
        counters.add(name)
        answer(conn, request, counters, route)
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass
