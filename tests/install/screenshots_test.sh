#!/usr/bin/env bash
# screenshots_test.sh PROGRAM SOURCE_DIR: scripts/screenshots run into a
# scratch folder makes exactly the README's pictures in docs/, byte for byte,
# and no others, so that a change to a scene cannot leave them stale.
set -euo pipefail
program=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "screenshots_test: $*" >&2; exit 1; }

bash "$source/scripts/screenshots" "$work/made" "$program" >/dev/null 2>"$work/err" ||
  fail "scripts/screenshots failed: $(cat "$work/err")"
(cd "$source/docs" && sha256sum -- *.png) >"$work/docs.sums"
(cd "$work/made" && sha256sum -- *.png) >"$work/made.sums"
[[ $(wc -l <"$work/made.sums") -ge 7 ]] || fail "the script made too few pictures: $(cat "$work/made.sums")"
diff "$work/docs.sums" "$work/made.sums" >"$work/diff" ||
  fail "docs/ is not what scripts/screenshots makes (run it again): $(grep '^[<>]' "$work/diff" | tr '\n' ' ')"
echo "screenshots_test: docs/ holds the $(wc -l <"$work/made.sums") pictures the script makes"
