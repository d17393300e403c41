#!/usr/bin/env bash
# install_test.sh BUILD_DIR: `cmake --install` into a staging folder, then
# the installed program run headless from an empty folder elsewhere. It must
# find its installed data (not the build's, not the working directory's)
# and capture exactly what the built program captures.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Another prefix than the configured one, under DESTDIR as packagers do: the
# program has to find its share folder from where it is.
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
root=$work/stage/usr

fail() { echo "install_test: $*" >&2; exit 1; }
for f in bin/brastelwick share/brastelwick/data/beq2.it share/brastelwick/data.pak.gz share/brastelwick/app.ico \
         share/applications/brastelwick.desktop share/icons/hicolor/48x48/apps/brastelwick.png; do
  [[ -f $root/$f ]] || fail "$f was not installed"
done
[[ -x $root/bin/brastelwick ]] || fail "bin/brastelwick is not executable"
desktop-file-validate "$root/share/applications/brastelwick.desktop" || fail "the desktop file is not valid"
# A PNG of 48 by 48: the signature, then the IHDR width and height.
header=$(od -An -tx1 -N24 "$root/share/icons/hicolor/48x48/apps/brastelwick.png" | tr -d ' \n')
[[ $header == 89504e470d0a1a0a0000000d494844520000003000000030 ]] || fail "the icon is not a 48x48 PNG: $header"

# The man page where man looks for it, rendered as man shows it.
page=$root/share/man/man6/brastelwick.6
[[ -f $page ]] || fail "share/man/man6/brastelwick.6 was not installed"
LC_ALL=C MANWIDTH=100 man -l "$page" 2>&1 | grep -q -- '--list-scenes' || fail "man -l does not render the installed page"

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$root/bin/brastelwick" --capture shots --until 0:8 --fps 5 >/dev/null 2>"$work/installed.err") ||
  fail "the installed program failed: $(cat "$work/installed.err")"
(cd "$work" && "$build/brastelwick" --capture built --until 0:8 --fps 5 >/dev/null 2>/dev/null) ||
  fail "the built program failed"
diff -r "$work/built" "$work/elsewhere/shots" >/dev/null || fail "the installed program captured other frames than the built one"
[[ $(ls "$work/elsewhere/shots" | wc -l) -gt 10 ]] || fail "too few frames: $(ls "$work/elsewhere/shots")"
echo "install_test: installed under $root, runs from anywhere, captures as the build does"
