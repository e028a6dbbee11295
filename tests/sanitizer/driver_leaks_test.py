#!/usr/bin/env python3
"""The leak filter over a stand-in test program: a shell script that writes a sanitizer report
where the filter told the sanitizers to write it, and gtest's results where asked."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

FILTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "driver_leaks.py")

# As the leak checker reported the software driver's blocks on a loaded machine.
DRIVER_LEAK = """\
==28403==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 2352 byte(s) in 49 object(s) allocated from:
    #0 0x7fe5bbcb89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69
    #1 0x7fe5b89368ed  (/lib/x86_64-linux-gnu/libvulkan_lvp.so+0x1368ed)

SUMMARY: AddressSanitizer: 2352 byte(s) leaked in 49 allocation(s).
"""
OUR_LEAK = """\
==28404==ERROR: LeakSanitizer: detected memory leaks

Direct leak of 16 byte(s) in 1 object(s) allocated from:
    #0 0x7fe5bbcb89cf in operator new(unsigned long) ../../../../src/libsanitizer/asan/asan_new_delete.cpp:95
    #1 0x55d1c0a1b2c3 in grazeling_render::make_plate /work/render/plate.cpp:41
    #2 0x7fe5b89368ed  (/lib/x86_64-linux-gnu/libvulkan_lvp.so+0x1368ed)

Direct leak of 2352 byte(s) in 49 object(s) allocated from:
    #0 0x7fe5bbcb89cf in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69
    #1 0x7fe5b89368ed  (/lib/x86_64-linux-gnu/libvulkan_lvp.so+0x1368ed)

SUMMARY: AddressSanitizer: 2368 byte(s) leaked in 50 allocation(s).
"""
HEAP_ERROR = """\
==28405==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010
"""


class DriverLeaks(unittest.TestCase):
    def run_program(self, report, code, failures=0, args=("--gtest_filter=A.B",)):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "program")
            report_file = os.path.join(folder, "report")
            with open(report_file, "w") as f:
                f.write(report)
            # The stand-in reads the log path and the results path the filter hands it.
            with open(program, "w") as f:
                f.write(f"""#!/bin/sh
log=$(printf '%s' "$ASAN_OPTIONS" | tr ':' '\\n' | sed -n 's/^log_path=//p')
[ -s {report_file} ] && cp {report_file} "$log.4242"
for a in "$@"; do
  case "$a" in --gtest_output=json:*)
    printf '{{"tests": 1, "failures": {failures}, "errors": 0}}' > "${{a#--gtest_output=json:}}";;
  esac
done
exit {code}
""")
            os.chmod(program, os.stat(program).st_mode | stat.S_IEXEC)
            done = subprocess.run([sys.executable, FILTER, program, *args],
                                  capture_output=True, text=True)
            return done.returncode, done.stderr

    def test_cases(self):
        cases = [
            ("a clean passing run keeps its code", "", 0, 0, 0),
            ("a clean failing run keeps its code", "", 1, 1, 1),
            ("the driver's own leaks pass over a passing run", DRIVER_LEAK, 86, 0, 0),
            ("the driver's own leaks do not hide a failed test", DRIVER_LEAK, 86, 1, 1),
            ("a leak with a frame of ours fails", OUR_LEAK, 86, 0, 1),
            ("another sanitizer error fails", HEAP_ERROR + DRIVER_LEAK, 86, 0, 1),
        ]
        for name, report, code, failures, wanted in cases:
            with self.subTest(name):
                rc, stderr = self.run_program(report, code, failures)
                self.assertEqual(rc, wanted, stderr)
                if report:
                    self.assertIn(report.splitlines()[0], stderr, "the report reaches stderr")

    def test_a_listing_run_with_driver_leaks_passes(self):
        rc, stderr = self.run_program(DRIVER_LEAK, 86, args=("--gtest_list_tests",))
        self.assertEqual(rc, 0, stderr)
        self.assertIn("passed over 1 leaks (2352 bytes)", stderr)


if __name__ == "__main__":
    unittest.main()
