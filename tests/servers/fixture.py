"""Starts or stops the local test servers for a test run.

    fixture.py start <folder>   starts servers.py in the background, waits for servers.json
    fixture.py stop <folder>    ends it and removes servers.json
"""
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
START_WAIT_S = 60.0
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


def start(folder):
    stop(folder)
    os.makedirs(folder, exist_ok=True)
    log = open(os.path.join(folder, "servers.log"), "w")
    child = subprocess.Popen([sys.executable, os.path.join(HERE, "servers.py"), folder],
                             stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                             start_new_session=True)
    deadline = time.monotonic() + START_WAIT_S
    while time.monotonic() < deadline:
        if os.path.exists(info_path(folder)):
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    child.kill()
    with open(os.path.join(folder, "servers.log")) as f:
        sys.stderr.write(f.read())
    sys.stderr.write("fixture: the test servers did not start\n")
    return 1


if __name__ == "__main__":
    action, folder = sys.argv[1], sys.argv[2]
    sys.exit(start(folder) if action == "start" else stop(folder))
