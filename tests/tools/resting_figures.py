#!/usr/bin/env python3
"""What grazeling.exe costs while every screen rests, beside what an idle program costs.

  tests/tools/resting_figures.py [--plates FOLDER] [--out FOLDER] [--size WxH]
                                 [--seconds 70] [--from 25] [--to 55] [--uncover-after 57]
                                 [--no-floor] [--no-program]

Runs the measurement mode through scripts/run with the stand-in desktop covered, so that the
screen reveals and then rests, and reads the Wine process's CPU time from /proc between
--from and --to seconds after it started: the whole process, each thread (by name) and the
main thread, in % of one core. At --uncover-after seconds the stand-in closes its covering
window; the time from then until the process spends its first burst of CPU on frames (20 ms
of CPU, an upper bound on when drawing started) is printed too. Then the same window of
time is read for tests/tools/empty_frame_floor.exe idling in a message loop after one frame
(fps 0): the floor a program that holds the same GPU and window pays under Wine; and once
more with that loop waking every 100 ms, as the measurement mode's own loop does.

Wineserver runs in its own process; its share is printed beside each figure.

Use --plates with a folder that holds a baked plate (the first run into an empty folder
bakes one: minutes on the software driver). Set GRAZELING_CACHE as for scripts/run.
"""
import argparse
import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TICK = os.sysconf("SC_CLK_TCK")
# CPU spent after the uncovering that counts as drawing again (a resting step costs < 1 ms).
DRAW_BURST_S = 0.020


def uptime():
    return time.clock_gettime(time.CLOCK_BOOTTIME)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return None


def stat_fields(path):
    """Fields of a stat file after the command name; index 0 is the state (field 3)."""
    text = read(path)
    if text is None:
        return None
    return text[text.rindex(")") + 2:].split()


def cpu_seconds(fields):
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def started_at(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return None if fields is None else int(fields[19]) / TICK


def parent(pid):
    fields = stat_fields(f"/proc/{pid}/stat")
    return None if fields is None else int(fields[1])


def descendant_of(pid, ancestor):
    while pid and pid > 1:
        if pid == ancestor:
            return True
        pid = parent(pid)
    return False


def find_process(exe, ancestor, timeout):
    """The process running `exe` that `ancestor` started, waiting up to `timeout` seconds."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            cmdline = read(f"/proc/{entry}/cmdline") or ""
            first = cmdline.split("\0")[0].replace("\\", "/")
            if first.lower().endswith(exe) and descendant_of(int(entry), ancestor):
                return int(entry)
        time.sleep(0.2)
    return None


def wineserver_of(prefix):
    """Our prefix's wineserver (it runs detached from the process that started it)."""
    for entry in os.listdir("/proc"):
        # "wineserver64" on a 64-bit prefix.
        if not entry.isdigit() or not (read(f"/proc/{entry}/comm") or "").startswith("wineserver"):
            continue
        environ = (read(f"/proc/{entry}/environ") or "").split("\0")
        if f"WINEPREFIX={prefix}" in environ:
            return int(entry)
    return None


def snapshot(pid, server):
    """Process, per-thread and wineserver CPU seconds at this moment."""
    fields = stat_fields(f"/proc/{pid}/stat")
    if fields is None:
        return None
    threads = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        t = stat_fields(f"/proc/{pid}/task/{tid}/stat")
        name = (read(f"/proc/{pid}/task/{tid}/comm") or "?").strip()
        if t is not None:
            threads[int(tid)] = (name, cpu_seconds(t))
    server_fields = stat_fields(f"/proc/{server}/stat") if server else None
    return {
        "at": uptime(),
        "process": cpu_seconds(fields),
        "threads": threads,
        "server": cpu_seconds(server_fields) if server_fields else None,
    }


def wait_until(at):
    while True:
        left = at - uptime()
        if left <= 0:
            return
        time.sleep(min(left, 0.5))


def figures(pid, a, b):
    span = b["at"] - a["at"]
    pct = lambda seconds: round(seconds / span * 100.0, 3)
    threads = []
    for tid, (name, cpu) in sorted(b["threads"].items()):
        before = a["threads"].get(tid, (name, 0.0))[1]
        threads.append({"tid": tid, "name": name, "cpu_ms": round((cpu - before) * 1000.0, 1),
                        "percent": pct(cpu - before)})
    main = next((t for t in threads if t["tid"] == pid), None)
    out = {
        "seconds": round(span, 2),
        "process_percent": pct(b["process"] - a["process"]),
        "main_thread_percent": main["percent"] if main else None,
        "threads": [t for t in threads if t["cpu_ms"] > 0] or threads[:1],
    }
    if a["server"] is not None and b["server"] is not None:
        out["wineserver_percent"] = pct(b["server"] - a["server"])
    return out


def measure(command, exe, window, prefix, log, after=None):
    """Starts `command`, finds `exe` in it and reads its CPU over `window` (seconds after the
    exe's start). `after(pid, start, server)` runs once the window is read."""
    with open(log, "w") as out:
        run = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, cwd=ROOT)
        result = {}
        pid = find_process(exe, run.pid, 900)
        if pid is None:
            result["error"] = f"{exe} did not start"
        else:
            start = started_at(pid)
            server = wineserver_of(prefix)
            wait_until(start + window[0])
            a = snapshot(pid, server)
            wait_until(start + window[1])
            b = snapshot(pid, server)
            if a is None or b is None:
                result["error"] = f"{exe} ended before {window[1]} s"
            else:
                result = figures(pid, a, b)
                if after:
                    result.update(after(pid, start, server))
        run.wait()
        result["exit_code"] = run.returncode
    return result


def drawing_again(uncover_after, log):
    """Waits for the uncovering and for the first burst of CPU after it."""

    def after(pid, start, server):
        samples = []
        end = start + uncover_after + 8.0
        while uptime() < end:
            s = snapshot(pid, server)
            if s is None:
                break
            samples.append((s["at"], s["process"]))
            time.sleep(0.01)
        uncovered = None
        deadline = time.monotonic() + 5
        while uncovered is None and time.monotonic() < deadline:
            for line in (read(log) or "").splitlines():
                if line.startswith("run: uncovered at "):
                    uncovered = float(line.split()[-1])
            if uncovered is None:
                time.sleep(0.1)
        if uncovered is None:
            return {"uncover": "no 'run: uncovered at' line from scripts/run"}
        base = next((cpu for at, cpu in samples if at >= uncovered), None)
        burst = next((at for at, cpu in samples if at >= uncovered and base is not None
                      and cpu - base >= DRAW_BURST_S), None)
        return {"uncovered_at_s": round(uncovered - start, 2),
                "drawing_after_uncover_s": None if burst is None else round(burst - uncovered, 3)}

    return after


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--plates", default=os.path.join(ROOT, "build", "resting", "plates"))
    p.add_argument("--out", default=os.path.join(ROOT, "build", "resting"))
    p.add_argument("--size", default="640x360")
    p.add_argument("--seconds", type=float, default=70)
    p.add_argument("--from", dest="start", type=float, default=25)
    p.add_argument("--to", dest="end", type=float, default=55)
    p.add_argument("--uncover-after", type=float, default=57, help="0: stay covered")
    p.add_argument("--no-floor", action="store_true")
    p.add_argument("--no-program", action="store_true")
    args = p.parse_args()
    if not 0 <= args.start < args.end <= args.seconds:
        p.error("wants 0 <= --from < --to <= --seconds")
    os.makedirs(args.out, exist_ok=True)
    os.makedirs(args.plates, exist_ok=True)
    cache = os.environ.get("GRAZELING_CACHE") or os.path.join(os.path.expanduser("~"), ".cache", "grazeling")
    prefix = os.path.join(cache, "wine")
    window = (args.start, args.end)
    report = {"window_s": list(window)}

    if not args.no_program:
        command = [os.path.join(ROOT, "scripts", "run"), "--size", args.size, "--cover",
                   "--seconds", f"{args.seconds:g}", "--plates", args.plates,
                   "--out", os.path.join(args.out, "run")]
        after = None
        log = os.path.join(args.out, "run.log")
        if args.uncover_after > 0:
            if args.uncover_after < args.end:
                p.error("--uncover-after comes after --to")
            command += ["--uncover-after", f"{args.uncover_after:g}"]
            after = drawing_again(args.uncover_after, log)
        report["grazeling"] = measure(command, "grazeling.exe", window, prefix, log, after)

    if not args.no_floor:
        build = subprocess.run(
            ["bash", "-c", ". scripts/env.sh && cmake --build --preset windows -j \"${GRAZELING_JOBS:-4}\" "
             "--target empty_frame_floor"], cwd=ROOT, capture_output=True, text=True)
        if build.returncode != 0:
            sys.stdout.write(build.stdout + build.stderr)
            report["floor"] = {"error": "building empty_frame_floor failed"}
        else:
            width, height = args.size.split("x")
            seconds = args.end + 5
            # Idle in a message loop; and waking every 100 ms as the measurement mode's own
            # loop does, which the program's figure includes.
            for name, wake in (("floor", ""), ("floor_measurement_loop", " 100")):
                inner = ("wineserver -p; wine cmd /c exit 0; "
                         f"wine build/windows/bin/empty_frame_floor.exe {width} {height} 0 {seconds:g}{wake}; "
                         "rc=$?; wineserver -k; exit $rc")
                command = ["bash", "-c", ". scripts/env.sh && export GRAZELING_WARP=1 && "
                           f"HOME=$GRAZELING_WINE_HOME xvfb-run -a -s '-screen 0 {args.size}x24' "
                           f"bash -c '{inner}'"]
                report[name] = measure(command, "empty_frame_floor.exe", window, prefix,
                                       os.path.join(args.out, f"{name}.log"))

    print(json.dumps(report, indent=2))
    g = report.get("grazeling", {})
    if "process_percent" in g:
        line = (f"resting: {g['process_percent']:.3f} % of one core, main thread "
                f"{g['main_thread_percent']:.3f} %")
        for name in ("floor", "floor_measurement_loop"):
            f = report.get(name, {})
            if "process_percent" in f:
                line += (f"; {name} {f['process_percent']:.3f} % (main thread "
                         f"{f['main_thread_percent']:.3f} %)")
        # /proc counts in clock ticks: one tick over the window is the resolution.
        line += f"; resolution {100.0 / TICK / (args.end - args.start):.3f} %"
        if g.get("drawing_after_uncover_s") is not None:
            line += f"; drawing {g['drawing_after_uncover_s']:.3f} s after the uncovering"
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
