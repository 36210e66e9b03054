#!/usr/bin/env bash
# short-host.sh SOURCE BUILD: installs, moves the tree, and builds and runs the host that docs/hosting.md begins with.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$2" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"

first_block() {
    awk -v fence="\`\`\`$1" 'inside && /^```/ { exit } inside { print } $0 == fence { inside = 1 }' "$source/docs/hosting.md"
}
mkdir "$work/host"
first_block cmake > "$work/host/CMakeLists.txt"
first_block cpp > "$work/host/main.cpp"
cmake -G Ninja -S "$work/host" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/moved" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror"
cmake --build "$work/build"

# The host uses the real clock; the timestamp of this file makes its verdict the same on any day.
cd "$source/examples"
[[ $("$work/build/short_host" root.pem signed.exe) == "trusted: Example RSA Signer" ]]
[[ $("$work/build/short_host" root.pem make.sh) == "not trusted: " ]]
"$work/moved/bin/vyrcheck" verify --root root.pem --trust assembly-key.pem --at 2025-01-01T00:00:00Z signed.*
