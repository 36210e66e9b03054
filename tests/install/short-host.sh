#!/usr/bin/env bash
# short-host.sh SOURCE BUILD: takes the host and the steps that docs/hosting.md begins with, runs the steps as they are
# written, then moves the installed tree and runs them again as the guide says.
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

first_block() {
    awk -v fence="\`\`\`$1" 'inside && /^```/ { exit } inside { print } $0 == fence { inside = 1 }' "$source/docs/hosting.md"
}

# The steps run in a copy of the project's folder that has only what they use; HOME says where the tree goes.
project=$work/project
mkdir -p "$project/short_host" "$project/build"
ln -s "$(realpath "$2")" "$project/build/release"
ln -s "$source/examples" "$project/examples"
first_block cmake > "$project/short_host/CMakeLists.txt"
first_block cpp > "$project/short_host/main.cpp"
first_block sh > "$work/steps.sh"

# run_steps HOME [FIRST]: runs the steps from line FIRST on, and gives the last line that they print.
run_steps() {
    tail -n "+${2:-1}" "$work/steps.sh" > "$work/run.sh"
    (cd "$project" && HOME=$1 CXXFLAGS="-Wall -Wextra -Werror" bash -euo pipefail "$work/run.sh" | tail -n 1)
}

# expect STATUS OUTPUT COMMAND...: the command prints OUTPUT on either stream, and exits with STATUS.
expect() {
    local status=0 output
    output=$("${@:3}" 2>&1) || status=$?
    [[ $status == "$1" && $output == "$2" ]] || { echo "${*:3}: $status, $output" >&2; return 1; }
}

mkdir "$work/first" "$work/second"
[[ $(run_steps "$work/first") == "trusted: examples/signed.exe, signed by Example RSA Signer" ]]

# The host uses the real clock; the timestamp of this file makes its verdict the same on any day.
host=$project/short_host/build/short_host
cd "$source/examples"
# An unsigned file was "not trusted: " with no name, and roots that could be read but held no certificate "cannot be read".
expect 1 "not trusted: make.sh" "$host" root.pem make.sh
expect 2 "make.sh: holds no certificate, in PEM or DER" "$host" make.sh signed.exe
expect 2 "absent.pem: No such file or directory" "$host" absent.pem signed.exe
expect 2 "absent: No such file or directory" "$host" root.pem absent
# These were "cannot be checked" with a bare code, and an empty folder of roots only "not trusted".
odd=$work/odd
mkdir "$odd" "$odd/empty"
mkfifo "$odd/fifo"
latin1=$odd/$(printf 'caf\xe9.exe')
cp signed.exe "$latin1"
expect 2 "$odd/empty: an empty folder, which holds no certificate" "$host" "$odd/empty" signed.exe
expect 2 "$latin1: its name is not UTF-8, which this host passes on as the name of the file" "$host" root.pem "$latin1"
expect 2 "$odd: a folder, not a regular file" "$host" root.pem "$odd"
expect 2 "$odd/fifo: not a regular file but a device, a FIFO or a socket" "$host" root.pem "$odd/fifo"
expect 2 "/dev/null: not a regular file but a device, a FIFO or a socket" "$host" root.pem /dev/null

# After a move the tree still works, and the host works again once it is built anew, without the installation.
mv "$work/first/vyr_crypto" "$work/second/vyr_crypto"
"$work/second/vyr_crypto/bin/vyrcheck" verify --root root.pem --trust assembly-key.pem --at 2025-01-01T00:00:00Z signed.*
rm -rf "$project/short_host/build"
[[ $(run_steps "$work/second" 2) == "trusted: examples/signed.exe, signed by Example RSA Signer" ]]
