"""Starts or stops the local test servers for a test run.

    fixture.py start <folder>   starts servers.py in the background, waits for servers.json
                                and for every port it names to answer
    fixture.py stop <folder>    ends it and removes servers.json
"""
import json
import os
import signal
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
START_WAIT_S = 60.0
LOOPBACK = "127.0.0.1"
STOP_WAIT_S = 10.0


def info_path(folder):
    return os.path.join(folder, "servers.json")


def stop(folder):
    path = info_path(folder)
    try:
        with open(path) as f:
            pid = json.load(f)["pid"]
    except (OSError, ValueError, KeyError):
        return 0
    os.remove(path)
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return 0
    deadline = time.monotonic() + STOP_WAIT_S
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return 0
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)
    return 0


def unanswered(folder):
    """The listeners servers.json names that do not take a connection (yet)."""
    with open(info_path(folder)) as f:
        info = json.load(f)
    silent = []
    for name, port in info.items():
        if name in ("pid", "refused_port") or not isinstance(port, int):
            continue
        try:
            socket.create_connection((LOOPBACK, port), timeout=1.0).close()
        except OSError:
            silent.append(name)
    return silent


def start(folder):
    stop(folder)
    os.makedirs(folder, exist_ok=True)
    log = open(os.path.join(folder, "servers.log"), "w")
    child = subprocess.Popen([sys.executable, os.path.join(HERE, "servers.py"), folder],
                             stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                             start_new_session=True)
    deadline = time.monotonic() + START_WAIT_S
    silent = None
    while time.monotonic() < deadline:
        if os.path.exists(info_path(folder)):
            silent = unanswered(folder)
            if not silent:
                return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    child.kill()
    with open(os.path.join(folder, "servers.log")) as f:
        sys.stderr.write(f.read())
    reason = f"these did not answer: {', '.join(silent)}" if silent else "no servers.json"
    sys.stderr.write(f"fixture: the test servers did not start within {START_WAIT_S:.0f} s ({reason})\n")
    return 1


if __name__ == "__main__":
    action, folder = sys.argv[1], sys.argv[2]
    sys.exit(start(folder) if action == "start" else stop(folder))
