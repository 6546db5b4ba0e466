#!/usr/bin/env bash
# The programs users install hold no test machinery and reads no environment variable of its
# own: none of the test hooks' names are in its binary, while the test build has them.
set -euo pipefail
bin=$2
testbuild=$bin/tests/orvanta-testbuild
fail() { echo "FAIL: $*" >&2; exit 1; }
hooks='ORVANTA_|FakeSpooler|TestDriver|ModalLog|ScriptedJobUser'
for program in "$bin/orvanta" "$bin/orvanta-cli"; do
    found=$(strings -a "$program" | grep -E "$hooks" | sort -u | head -n 5 || true)
    [ -z "$found" ] || fail "$(basename "$program") holds test machinery: $found"
done
strings -a "$testbuild" | grep -c ORVANTA_MODAL_LOG >/dev/null || fail "the check finds nothing in the test build"
echo "product-clean: ok"
