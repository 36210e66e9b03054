#!/usr/bin/env bash
# test-presets.sh SOURCE: runs ./test of SOURCE with stand-ins for the scripts that it calls and for ctest, and checks
# that a preset whose tests fail does not stop the next ones, that one that cannot be built does, and that the last line
# says which presets passed, which failed, which were interrupted and which did not run.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$1/test" "$work/tree/test"
for script in preflight install-packages unpack-packages; do
    printf '#!/bin/sh\nexit 0\n' >"$work/tree/scripts/$script"
done
# The preset comes first, and ctest is given --test-dir build/PRESET. A Ctrl-C reaches the whole foreground group,
# ctest and ./test alike; it ends the stand-ins by the signal, or they catch it and exit with a status of their own, as
# ninja does with 2 and ctest with 8.
printf '#!/bin/sh\n[ "$1" != stopped ] || { trap "exit 2" INT; kill -INT 0; }\n[ "$1" != unbuildable ]\n' \
    >"$work/tree/scripts/build"
printf '#!/bin/sh\n[ "$2" != build/interrupted ] || kill -INT 0\n[ "$2" != build/caught ] || { trap "exit 8" INT; kill -INT 0; }
[ "$2" != build/failing ]\n' >"$work/bin/ctest"
chmod +x "$work/tree/scripts/"* "$work/bin/ctest"

failed=0
expect() {
    local status=0 output
    # In a session of its own, as in a terminal, so that the signal reaches only ./test and what it runs.
    output=$(PATH="$work/bin:$PATH" setsid --wait "$work/tree/test" "${@:3}" 2>&1) || status=$?
    if [[ $status != "$1" || $(tail -n 1 <<<"$output") != "$2" ]]; then
        echo "./test ${*:3}: expected $1 and '$2', got $status and:" >&2
        echo "$output" >&2
        failed=1
    fi
}
expect 1 "== passing: passed, failing: failed, other: passed" passing failing other
expect 2 "== failing: failed, unbuildable: could not be built, passing: not run" failing unbuildable passing
expect 0 "== passing: passed" passing
# Interrupted with a few of its tests run, a preset was said to have passed.
expect 130 "== passing: passed, interrupted: interrupted, other: not run" passing interrupted other
# These read as a build that failed and as tests that failed.
expect 130 "== passing: passed, stopped: interrupted, other: not run" passing stopped other
expect 130 "== caught: interrupted, other: not run" caught other
exit "$failed"
