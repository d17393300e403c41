#!/usr/bin/env bash
# The README's command lines, as the test suite runs them.
#
#   readme_commands.sh list README.md
#     One line per command of the README's indented blocks, "FOLDER<tab>COMMAND",
#     comments cut off. A "cd DIR" line is not listed itself: it names the
#     folder, from the clone's root, of the lines after it in its block.
#
#   readme_commands.sh run SOURCE_DIR FOLDER COMMAND
#     Runs COMMAND from FOLDER of the clone at SOURCE_DIR, headless, the way
#     the README says under "Checked by the test suite":
#     - the demo's own command lines (scripts/run, ./brastelwick) get
#       "--fps 5", and "--until" eight rows after their start unless they
#       give one, so that each takes seconds;
#     - DESTDIR points into a temporary folder, so an install line installs
#       nothing on the machine;
#     - from a FOLDER other than the root, the line runs in a temporary copy
#       of it made of links to its entries: the program and the data are the
#       real ones, and what the line writes stays out of the real folder.
set -euo pipefail

list() {
  awk '
    /^    / {
      line = substr($0, 5)
      sub(/[ \t]+#.*$/, "", line); sub(/^[ \t]+/, "", line); sub(/[ \t]+$/, "", line)
      if (line == "") next
      if (line ~ /^cd /) { dir = substr(line, 4); folder = folder == "." ? dir : folder "/" dir; next }
      print folder "\t" line
      next
    }
    /^[ \t]*$/ { next }
    { folder = "." }
    BEGIN { folder = "." }
  ' "$1"
}

# The arguments that shorten one of the demo's command lines.
stretch() {
  local from=0 row=0
  if [[ $1 =~ --from[=\ ]([0-9]+)(:([0-9]+))? ]]; then
    from=${BASH_REMATCH[1]}
    row=${BASH_REMATCH[3]:-0}
  fi
  local args="--fps 5"
  [[ $1 =~ --until ]] || args+=" --until $from:$((row + 8))"
  echo "$args"
}

run() {
  local src=$1 folder=$2 command=$3
  if ! list "$src/README.md" | grep -qxF "$folder"$'\t'"$command"; then
    echo "\"$command\" is no longer in README.md: configure again (cmake --preset default)" >&2
    exit 1
  fi
  work=$(mktemp -d)  # global: the trap reads it after run has returned
  trap 'rm -rf "$work"' EXIT
  export DESTDIR=$work/stage
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  if [[ $folder == . ]]; then
    cd "$src"
  else
    [[ -d $src/$folder ]] || { echo "README.md says cd $folder, and there is no such folder" >&2; exit 1; }
    mkdir -p "$work/$folder"
    local entry
    # What the command writes (a word of it naming an entry: shots,
    # bench.json) is left out, so that an earlier run's output in the build
    # folder is neither refused as in the way nor written through.
    local words=" $command "
    for entry in "$src/$folder"/* "$src/$folder"/.[!.]*; do
      [[ -e $entry && $words != *" ${entry##*/} "* ]] && ln -s "$entry" "$work/$folder/"
    done
    cd "$work/$folder"
  fi
  local line=$command first=${command%% *}
  if [[ $first == scripts/run || $first == brastelwick || $first == */brastelwick ]]; then
    line+=" $(stretch "$command")"
  fi
  echo "+ cd $folder && $line"
  if [[ $command == *" --serve"* ]]; then
    serve "$line"
    return
  fi
  bash -c "$line" </dev/null
}

# A line that serves the web page: on a free loopback port unless it names
# one; it must answer with the page, and is stopped then.
serve() {
  local line=$1 port
  if [[ $line =~ --serve\ ([0-9]+) ]]; then
    port=${BASH_REMATCH[1]}
  else
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    line+=" $port"
  fi
  bash -c "$line" </dev/null &
  local server=$! page=""
  for _ in $(seq 600); do
    page=$(python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1], timeout=2).read().decode())' \
             "http://127.0.0.1:$port/index.html" 2>/dev/null) && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.2
  done
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  [[ $page == *brastelwick.js* ]] || { echo "the page was not served on port $port" >&2; return 1; }
  echo "served the page on 127.0.0.1:$port"
}

case ${1:-} in
  list) list "$2" ;;
  run) run "$2" "$3" "$4" ;;
  *) echo "usage: readme_commands.sh list README.md | run SOURCE_DIR FOLDER COMMAND" >&2; exit 2 ;;
esac
