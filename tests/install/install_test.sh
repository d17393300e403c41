#!/usr/bin/env bash
# install_test.sh BUILD_DIR: `cmake --install` into a staging folder, then
# the installed program run headless from an empty folder elsewhere. It must
# find its installed data (not the build's, not the working directory's)
# and capture exactly what the built program captures. The staged desktop
# entry and metainfo must validate, every icon size be there, the data be
# installed once, and a built tree have no data left to make.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Another prefix than the configured one, under DESTDIR as packagers do: the
# program has to find its share folder from where it is.
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
root=$work/stage/usr

fail() { echo "install_test: $*" >&2; exit 1; }
sizes=(16 32 48 128 256)
for f in bin/brastelwick share/brastelwick/data.pak.gz share/brastelwick/app.ico \
         share/applications/brastelwick.desktop share/metainfo/org.brastelwick.Brastelwick.metainfo.xml \
         share/bash-completion/completions/brastelwick share/zsh/site-functions/_brastelwick \
         share/doc/brastelwick/LICENSE; do
  [[ -f $root/$f ]] || fail "$f was not installed"
done
[[ -x $root/bin/brastelwick ]] || fail "bin/brastelwick is not executable"
# The program reads the pack first, so the folder would be a second copy.
[[ ! -e $root/share/brastelwick/data ]] || fail "share/brastelwick/data was installed beside the pack"
desktop-file-validate "$root/share/applications/brastelwick.desktop" || fail "the desktop file is not valid"
appstreamcli validate --no-net "$root/share/metainfo/org.brastelwick.Brastelwick.metainfo.xml" >"$work/appstream.out" ||
  fail "the metainfo is not valid: $(cat "$work/appstream.out")"
# A PNG of N by N: the signature, then the IHDR width and height.
for n in "${sizes[@]}"; do
  icon=$root/share/icons/hicolor/${n}x${n}/apps/brastelwick.png
  [[ -f $icon ]] || fail "no ${n}x${n} icon"
  printf -v side '%08x' "$n"
  header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  [[ $header == 89504e470d0a1a0a0000000d49484452$side$side ]] || fail "the ${n}x${n} icon is not a ${n}x${n} PNG: $header"
done
[[ $(find "$root/share/icons" -name '*.png' | wc -l) -eq ${#sizes[@]} ]] || fail "other icons than ${sizes[*]}"

# The data steps run only when their inputs change: on a built tree a dry
# run has none of them to do.
if [[ -f $build/build.ninja ]]; then
  steps=$(ninja -C "$build" -n 2>&1 | grep -E "Packing data|Drawing the|Composing data|Generating the NAF" || true)
  [[ -z $steps ]] || fail "a built tree would make its data again (build it first?): $steps"
fi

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
