#!/usr/bin/env bash
# completion_test.sh PROGRAM SOURCE_DIR: every long option `PROGRAM --help`
# lists is offered by the bash completion (run as bash runs it) and declared
# by the zsh one, so that a new option without completion fails here.
set -euo pipefail
program=$1
dist=$2/dist/completion
fail() { echo "completion_test: $*" >&2; exit 1; }

# The option column only: "  -w, --window  ..." or "      --display N  ...".
mapfile -t listed < <("$program" --help | sed -nE 's/^ +(-[A-Za-z], )?(--[a-z][a-z-]*).*/\2/p')
((${#listed[@]} > 10)) || fail "too few options in --help: ${listed[*]}"

# shellcheck source=/dev/null
source "$dist/brastelwick.bash"
COMP_WORDS=(brastelwick --)
COMP_CWORD=1
_brastelwick
offered=" ${COMPREPLY[*]} "
missing=()
for option in "${listed[@]}"; do
  [[ $offered == *" $option "* ]] || missing+=("$option")
done
((${#missing[@]} == 0)) || fail "bash does not offer ${missing[*]}"

# A zsh spec names the option at its start or in a brace pair: '--fps=[...]',
# '--loop[...]', {-w,--window}'[...]'.
for option in "${listed[@]}"; do
  grep -qE "(^|[' ,{])${option}(=?\[|\})" "$dist/_brastelwick" || missing+=("$option")
done
((${#missing[@]} == 0)) || fail "zsh does not declare ${missing[*]}"

# What a folder option completes to: folders, not files.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/shots" && touch "$work/shot.txt"
COMP_WORDS=(brastelwick --capture "$work/sh")
COMP_CWORD=2
_brastelwick
[[ ${COMPREPLY[*]} == "$work/shots" ]] || fail "--capture completes to '${COMPREPLY[*]}', not the folder"
echo "completion_test: ${#listed[@]} options offered by bash and zsh"
