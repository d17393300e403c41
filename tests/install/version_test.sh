#!/usr/bin/env bash
# version_test.sh SOURCE_DIR: the version the build reads, for each kind of
# source tree it may be given, from scratch repositories.
set -euo pipefail
module=$1/cmake/version.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
g() { git -C "$work/repo" -c user.name=t -c user.email=t@t -c commit.gpgsign=false -c tag.gpgsign=false "$@" >/dev/null; }
expect() {  # SOURCE WANTED WHAT
  local got
  got=$(cmake -DSOURCE="$1" -DFALLBACK=0.9.0 -P "$module" 2>&1)
  if [[ ! $got =~ ^$2$ ]]; then
    echo "version_test: $3: got '$got', wanted /$2/" >&2
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/plain" "$work/repo/sub"
expect "$work/plain" '0\.9\.0' "not a git checkout"
git init -q "$work/repo"
echo a >"$work/repo/file"
g add file
g commit -m one
expect "$work/repo" '0\.9\.0' "a checkout without tags"
g tag release-9
expect "$work/repo" '0\.9\.0' "only a tag outside the scheme"
g tag -a v2.3.4 -m v2.3.4
expect "$work/repo" '2\.3\.4' "on the tag"
echo b >"$work/repo/file"
expect "$work/repo" '2\.3\.4-dirty' "the tag with local changes"
g commit -am two
expect "$work/repo" '2\.3\.4-1-g[0-9a-f]{7,}' "a commit after the tag"
g tag v2.4.0-rc1
expect "$work/repo" '2\.4\.0-rc1' "a pre-release tag"
expect "$work/repo/sub" '0\.9\.0' "a folder inside another project's checkout"
((failures == 0)) || exit 1
echo "version_test: every kind of tree gives its version"
