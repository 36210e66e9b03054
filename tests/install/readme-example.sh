#!/usr/bin/env bash
# readme-example.sh SOURCE: runs the example of README.md in SOURCE, and compares all that it prints with the README.
set -euo pipefail
cd "$1"

block=$(awk '/^```/ { if (found) exit; inside = !inside; first = inside; next }
             first && /^\$ \.\/run / { found = 1 } { first = 0 } found' README.md)
command=${block%%$'\n'*}
expected=${block#*$'\n'}
[[ $command == '$ ./run '* ]] || { echo "README.md shows no run of ./run" >&2; exit 1; }

# The first ./run may build; the second is what a user sees ever after.
bash -c "${command#\$ }" >/dev/null 2>&1 || true
actual=$(bash -c "${command#\$ }" 2>&1) || true
if [[ $actual != "$expected" ]]; then
    diff <(echo "$expected") <(echo "$actual") >&2
    exit 1
fi
