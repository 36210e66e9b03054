#!/usr/bin/env bash
# install-packages.sh SOURCE: runs scripts/install-packages of SOURCE against stand-ins for dpkg-query, which finds
# every package missing, and apt-get, which writes down what it is asked, and compares what they were asked and said.
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# A copy, which the user without privileges can run wherever the tree lies.
script="$work/install-packages"
cp "$1/scripts/install-packages" "$script"
mkdir "$work/bin" "$work/sudo"
for tool in bash env awk sed sort mktemp tail; do
    ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$*" >>%s/asked\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/sudo/sudo"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/sudo/sudo"
printf '# Packages\n\n# To build\nbuilt\n\n# To test\ntested  # a comment\n\n# Libraries\nlibrary\n' >"$work/list"

failed=0
expect() {
    if [[ $2 != "$3" ]]; then
        echo "$1: expected, then got:" >&2
        diff <(echo "$2") <(echo "$3") >&2 || true
        failed=1
    fi
}

# A user without sudo is told what to run as root.
as_user=()
((EUID)) || as_user=("$(command -v setpriv)" --reuid=65534 --regid=65534 --clear-groups)
for only in --to-run ""; do
    said=$("${as_user[@]}" /usr/bin/env PATH="$work/bin" "$script" $only "$work/list" 2>&1) && status=0 || status=$?
    expect "status without sudo" 2 "$status"
    wanted="built library"
    [[ -n $only ]] || wanted="built library tested"
    expect "line without sudo, ${only:-all}" \
        "Packages are missing. As root, run: apt-get update && apt-get install -y --no-install-recommends $wanted" \
        "$said"
done

# Root, or sudo, updates the lists and installs without the packages that are only recommended.
/usr/bin/env PATH="$work/bin:$work/sudo" "$script" --to-run "$work/list" >/dev/null 2>&1
expect "what apt-get was asked" $'update\ninstall -y --no-install-recommends built library' "$(cat "$work/asked")"

# Each package is named once, under the heading that says what it is for.
expect "packages that packages.txt names twice" "" "$(sed 's/#.*//' "$1/packages.txt" | awk 'NF { print $1 }' | sort | uniq -d)"
# ./run installs what the commands that the README gives need: the interpreter of each script that it names.
to_run=$(awk 'FNR == 1 { skip = 0 } /^# To test$/ { skip = 1; next } /^# / { skip = 0 } !skip' "$1/packages.txt" |
    sed 's/#.*//' | awk 'NF { print $1 }')
for script in $(grep -o 'scripts/[a-z-]*' "$1/README.md" "$1/docs/hosting.md" | cut -d: -f2 | sort -u); do
    interpreter=$(head -n 1 "$1/$script" | awk '{ print $NF }')
    interpreter=${interpreter##*/}
    # bash and sh are essential: every Debian system has them.
    if [[ $interpreter != bash && $interpreter != sh ]] && ! grep -qx "$interpreter" <<<"$to_run"; then
        echo "$script runs under $interpreter, which ./run does not install" >&2
        failed=1
    fi
done
exit "$failed"
