#!/usr/bin/env bash
# drivers.sh SOURCE BUILD: installs BUILD, then builds the programs of drivers/, which declare the functions and records
# that they use themselves and include no header of the tree, against the installed tree and runs them.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$2" --prefix "$work/tree" >/dev/null
# The project's file has another name in the tree, whose build adds every folder that holds a CMakeLists.txt.
cp -r "$1/tests/install/drivers" "$work/drivers"
mv "$work/drivers/project.cmake" "$work/drivers/CMakeLists.txt"
CFLAGS="-Wall -Wextra -Werror" CXXFLAGS="-Wall -Wextra -Werror" \
    cmake -G Ninja -S "$work/drivers" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/tree" >/dev/null
cmake --build "$work/build" >/dev/null
"$work/build/gost_state"
"$work/build/core_frame"
"$work/build/module_entry" "$work/tree/lib/libvyr_crypto.so"
