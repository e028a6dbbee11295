#!/usr/bin/env python3
"""Runs a GPU test program of the sanitizer build and passes over the leaks that are the
software Vulkan driver's own.

    driver_leaks.py PROGRAM [ARGS...]

The driver keeps blocks from its own worker threads that the leak checker finds unreachable
once the loader lets go of it. A leak is passed over only when every frame of its allocation
stack, but the allocator's own, lies in the driver's module; a leak with any other frame (ours,
Dawn's, the C library's) fails the program as before. Everything the sanitizers print still
reaches standard error, and the program's own result (its tests' verdict) is kept.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

DRIVER = "libvulkan_lvp.so"
# The sanitizer runtime's allocation entry points: the first frames of every leak.
ALLOCATOR = re.compile(r"/libsanitizer/|libasan\.so|liblsan\.so")
FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+")
LEAK = re.compile(r"^(Direct|Indirect) leak of (\d+) byte\(s\) in (\d+) object\(s\)")
# The exit code the sanitizers are given, so that their verdict is told from the tests'.
SANITIZER_EXIT = 86


def leaks_of(report):
    """The report's leaks, each a list of its frame lines."""
    leaks, current = [], None
    for line in report.splitlines():
        if LEAK.match(line):
            current = []
            leaks.append((line, current))
        elif current is not None and FRAME.match(line):
            current.append(line)
        elif current is not None and not line.strip():
            current = None
    return leaks


def driver_only(frames):
    own = [f for f in frames if not ALLOCATOR.search(f)]
    return bool(own) and all(DRIVER in f for f in own)


def other_errors(report):
    """Any sanitizer report in the log but the leak checker's."""
    return [l for l in report.splitlines()
            if re.search(r"ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer)|runtime error:", l)]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="grazeling-lsan.") as folder:
        env = dict(os.environ)
        options = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = ":".join(filter(None, [
            options, f"log_path={folder}/asan", f"exitcode={SANITIZER_EXIT}"]))
        args = list(argv[1:])
        results = os.path.join(folder, "results.json")
        running_tests = any(a.startswith("--gtest_filter") for a in args) and \
            not any(a.startswith("--gtest_output") for a in args)
        if running_tests:
            args.append(f"--gtest_output=json:{results}")
        rc = subprocess.call(args, env=env)
        report = ""
        for name in sorted(os.listdir(folder)):
            if name.startswith("asan"):
                with open(os.path.join(folder, name), errors="replace") as f:
                    report += f.read()
        if report:
            sys.stderr.write(report)
            sys.stderr.flush()
        if rc != SANITIZER_EXIT:
            return rc
        if other_errors(report):
            return 1
        leaks = leaks_of(report)
        ours = [(head, frames) for head, frames in leaks if not driver_only(frames)]
        if not leaks or ours:
            if ours:
                print(f"driver_leaks: {len(ours)} of {len(leaks)} leaks have a frame outside "
                      f"{DRIVER}: the program fails", file=sys.stderr)
            return 1
        total = sum(int(LEAK.match(head).group(2)) for head, _ in leaks)
        print(f"driver_leaks: passed over {len(leaks)} leaks ({total} bytes) whose every frame "
              f"lies in {DRIVER}", file=sys.stderr)
        # The leak check replaced the program's own exit code: its tests' verdict tells it.
        if running_tests:
            try:
                with open(results) as f:
                    verdict = json.load(f)
            except (OSError, ValueError) as e:
                print(f"driver_leaks: no test results ({e})", file=sys.stderr)
                return 1
            return 1 if verdict.get("failures", 0) or verdict.get("errors", 0) else 0
        return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
