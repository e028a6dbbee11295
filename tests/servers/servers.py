"""The local test servers, one process: listens on 127.0.0.1 only, on free ports, and writes
the ports and certificate paths to servers.json in its folder for the tests to read.

Run by fixture.py; ends on SIGTERM or after MAX_LIFETIME_S.
"""
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import certs  # noqa: E402
import https_server  # noqa: E402
import relay  # noqa: E402
import services  # noqa: E402

MAX_LIFETIME_S = 3600.0
# A bound for a runaway client, far above what a whole test run opens: the relay control's
# record is polled over a new connection each time.
MAX_CONNECTIONS = 50000
LOOPBACK = "127.0.0.1"


def listen():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((LOOPBACK, 0))
    s.listen(64)
    return s


def free_port():
    """A port where nothing listens (bound once, then closed)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind((LOOPBACK, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def tls_context(chain, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(chain, key)
    return context


class Acceptor(threading.Thread):
    def __init__(self, name, sock, context, handler, budget):
        super().__init__(daemon=True)
        self.name, self.sock, self.context, self.handler = name, sock, context, handler
        self.budget = budget

    def run(self):
        while self.budget.take():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.wrap_and_serve, args=(conn,), daemon=True).start()

    def wrap_and_serve(self, conn):
        if self.context is not None:
            conn.settimeout(https_server.HOLD_S)
            try:
                conn = self.context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                return
        self.handler(conn, self.name)


class Budget:
    """Bounds the connections the whole process accepts."""

    def __init__(self, count):
        self.lock = threading.Lock()
        self.left = count

    def take(self):
        with self.lock:
            self.left -= 1
            if self.left == -1:
                print("test servers: the connection budget is spent; no more connections are taken",
                      file=sys.stderr, flush=True)
            return self.left >= 0


def main(folder):
    os.makedirs(folder, exist_ok=True)
    chains = certs.make(os.path.join(folder, "certs"))
    counters = https_server.Counters()
    budget = Budget(MAX_CONNECTIONS)
    info = {"pid": os.getpid(), "host": "localhost",
            "root_der": os.path.join(folder, "certs", "root.der"),
            "refused_port": free_port()}
    acceptors = []
    for name, (chain, key) in chains.items():
        sock = listen()
        info[f"https_{name}"] = sock.getsockname()[1]
        handler = lambda conn, n: https_server.serve_connection(conn, n, counters)  # noqa: E731
        acceptors.append(Acceptor(name, sock, tls_context(chain, key), handler, budget))
    the_relay = relay.Relay(folder)
    the_services = services.Services(the_relay)
    full_chain, full_key = chains["full"]
    for name, context, handler in [
            ("relay_ws", None, the_relay.serve),
            ("relay_wss", tls_context(full_chain, full_key), the_relay.serve),
            ("control", None,
             lambda conn, n: https_server.serve_connection(conn, n, counters, the_services.route)),
            ("https_control", tls_context(full_chain, full_key),
             lambda conn, n: https_server.serve_connection(conn, n, counters, the_services.route))]:
        sock = listen()
        info[name] = sock.getsockname()[1]
        acceptors.append(Acceptor(name, sock, context, handler, budget))
    for a in acceptors:
        a.start()

    tmp = os.path.join(folder, "servers.json.tmp")
    with open(tmp, "w") as f:
        json.dump(info, f)
    os.replace(tmp, os.path.join(folder, "servers.json"))

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait(MAX_LIFETIME_S)


if __name__ == "__main__":
    main(sys.argv[1])
