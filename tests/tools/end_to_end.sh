#!/usr/bin/env bash
# The end-to-end test of scripts/test: grazeling.exe measured through scripts/run at two
# qualities and with the main window's preview check, and the runs that must fail. Prints each
# failed check; exits 1 when any failed. The balanced run's report is what CI prints.
#
# A fresh plate is baked before the meadow draws: about 5.5 minutes on the software driver
# under Wine on a busy machine (the baker's own measure: 321 s natively), so the first run
# lasts 450 s. Every later run reuses its plate folder but the covered one, which says why. GRAZELING_E2E_SECONDS and GRAZELING_E2E_SIZE
# (default 640x360) change the first run.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
run=$root/scripts/run
check=$root/tests/tools/check_run_report.py
out=$root/build/end-to-end
size=${GRAZELING_E2E_SIZE:-640x360}
seconds=${GRAZELING_E2E_SECONDS:-450}
status=0
rm -rf "$out"
mkdir -p "$out"

fail() { echo "end-to-end: $*"; status=1; }
# expect CODE NAME ARGS...: runs scripts/run, keeps its standard error in NAME.stderr.
expect() {
  local code=$1 name=$2
  shift 2
  "$run" --size "$size" --out "$out/$name" "$@" 2>"$out/$name.stderr"
  local rc=$?
  [ "$rc" = "$code" ] || fail "$name: exit code $rc, wanted $code"
}

raised='raised (24H2+): child of Progman right below SHELLDLL_DefView'
plates=$out/plates

echo "== end to end: balanced"
expect 0 balanced --seconds "$seconds" --plates "$plates"
"$check" "$out/balanced" attach="$raised" layout=Raised present=Hwnd drew=true \
  pace='Running { ambient: 30, active: 60 }' spares_blades=false || status=1

echo "== end to end: saver"
GRAZELING_CI_QUALITY=saver expect 0 saver --seconds 20 --plates "$plates"
"$check" "$out/saver" drew=true pace='Running { ambient: 20, active: 30 }' \
  spares_blades=true || status=1

echo "== end to end: preview"
expect 0 preview --seconds 10 --plates "$plates" --preview
"$check" "$out/preview" drew=true preview=true || status=1

echo "== end to end: an unwritable folder"
touch "$out/file"
expect 3 unwritable --seconds 5 --plates "$plates" --out "$out/file/report"
grep -q "^cannot make .*report: " "$out/unwritable.stderr" ||
  fail "unwritable: no 'cannot make' line on standard error"

echo "== end to end: no desktop"
expect 1 no-desktop --seconds 5 --plates "$plates" --layout none
"$check" "$out/no-desktop" attach='none (no desktop to attach to)' layout=null || status=1

# A fresh plate here, baked for nothing but the 8 s: a screen that gets its plate draws its
# first frame even when covered, so with the kept plate this screen would draw and the run
# could not show that a covered screen waits for its plate stopped.
echo "== end to end: a covering window"
expect 1 covered --seconds 8 --cover
"$check" "$out/covered" pace=Stopped || status=1

exit $status
