#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what arrives there:
# exactly the expected files, a demo collection the installed viewer shows,
# manual pages man renders without warnings, a valid desktop entry with
# icons that decode at their sizes, the documents and the copyright file.
#   check_install.sh BUILD_DIR SOURCE_DIR DESKTOP_DEMO_DIR
set -euo pipefail
build=$1 source=$2 desktop_demo_dir=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Nothing more and nothing less than the list: no tests, libraries or headers.
if ! diff <(grep -v '^#' "$source/packaging/installed-files.txt") \
          <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); then
  fail "installed files differ from packaging/installed-files.txt (< expected, > installed)"
fi

for program in bin/velmora bin/modrender bin/velmora-collect lib/velmora/demo/HELLO; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done
# The demo folder, with its program, is where users look for it through a relative link.
[ "$(readlink "$prefix/share/velmora/demo")" = ../../lib/velmora/demo ] \
  || fail "share/velmora/demo is not a link to lib/velmora/demo"

# The demo: its catalogue and playlist as in demo/, and every file they name.
demo=$prefix/share/velmora/demo
for list in vlmview.dat VLMMODS.DAT; do
  cmp -s "$source/demo/$list" "$demo/$list" || fail "$list differs from demo/$list"
done
while IFS= read -r name; do
  [ -s "$demo/$name" ] || fail "the demo's catalogue or playlist names $name, which is not installed"
done < <(tr -d '\r' < "$demo/vlmview.dat" | cut -c1-12 | sed 's/ *$//'; tr -d '\r' < "$demo/VLMMODS.DAT" | sed 's/ *$//')

# The installed viewer shows the installed demo (no sound, past the logo).
screen=$prefix/screen.txt
if (cd "$demo" && VELMORA_FRONTEND=headless VELMORA_KEYS=N,ENTER VELMORA_SCREEN="$screen" \
      "$prefix/bin/velmora" >/dev/null 2>&1); then
  first_entry=$(head -1 "$demo/vlmview.dat" | cut -c1-12 | sed 's/ *$//')
  grep -qF "$first_entry" "$screen" || fail "the installed viewer's list does not show $first_entry"
else
  fail "the installed viewer did not run headless on the installed demo"
fi
# HELLO, the sixth entry, runs from the installed demo through its link.
if (cd "$demo" && VELMORA_FRONTEND=headless VELMORA_KEYS=N,ENTER,DOWN,DOWN,DOWN,DOWN,DOWN,ENTER,Y,wait:500 \
      VELMORA_SCREEN="$screen" "$prefix/bin/velmora" >/dev/null 2>&1); then
  grep -qF "Hello from a program of the demo collection" "$screen" || fail "HELLO did not run: $(head -5 "$screen")"
else
  fail "the installed viewer did not run HELLO"
fi
rm -f "$screen"

# Manual pages: gzip-compressed, rendered by man without a warning.
for page in velmora modrender velmora-collect; do
  file=$prefix/share/man/man1/$page.1.gz
  if ! gzip -t "$file" 2>/dev/null; then
    fail "$page.1.gz is not gzip-compressed"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man cannot show $page.1.gz"
  [ -z "$warnings" ] || fail "man warns on $page.1.gz: $warnings"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "$page.1.gz shows no NAME section"
done

# The desktop entry opens a folder or an art pack from a file manager, else the demo where
# the build installs it. desktop-file-validate says nothing of it, not even a hint.
entry=$prefix/share/applications/velmora.desktop
validation=$(desktop-file-validate "$entry" 2>&1) && [ -z "$validation" ] || fail "desktop-file-validate: $validation"
for line in "Exec=velmora %f" "Path=$desktop_demo_dir" "MimeType=inode/directory;application/zip;application/x-7z-compressed;application/x-lha;application/x-lzh-compressed;application/x-tar;application/x-compressed-tar;application/x-bzip-compressed-tar;application/x-xz-compressed-tar;application/gzip;application/x-rar;application/vnd.rar;" "Icon=velmora" "Terminal=false" \
            "Categories=Graphics;Viewer;"; do
  grep -qxF "$line" "$entry" || fail "the desktop entry has no line $line"
done
# As a file manager starts it: the folder's absolute path as the argument, in
# the entry's working folder (a folder of pictures without a catalogue).
folder="$prefix/a folder of pictures"
mkdir -p "$folder"
cp "$demo"/*.[Pp][Cc][Xx] "$folder/"
if (cd "$demo" && VELMORA_FRONTEND=headless VELMORA_KEYS=N,ENTER VELMORA_SCREEN="$screen" \
      "$prefix/bin/velmora" "$folder" >/dev/null 2>&1); then
  grep -qiF "$(cd "$folder" && ls | head -1)" "$screen" || fail "started with a folder, the viewer lists: $(head -5 "$screen")"
else
  fail "the installed viewer did not run headless on a folder given as a file manager gives it"
fi
rm -rf "$folder" "$screen"

for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/velmora.png
  # Decoded whole first: pamfile stops reading after the header.
  shape=$(pngtopam -alphapam "$icon" 2>/dev/null >"$prefix/icon.pam" && pamfile "$prefix/icon.pam") || shape="no PNG"
  [[ "$shape" == *"$size by $size by 4 "* ]] || fail "icon ${size}x${size}: $shape"
done
rm -f "$prefix/icon.pam"

docs=$prefix/share/doc/velmora
for doc in packaging/user-README.md:README.md LICENSE:LICENSE docs/benchmarks.md:benchmarks.md; do
  cmp -s "$source/${doc%%:*}" "$docs/${doc##*:}" || fail "share/doc/velmora/${doc##*:} differs from ${doc%%:*}"
done
# The user's README: no developer commands, no pictures that are not installed.
grep -nE 'scripts/|cmake |ctest|!\[' "$docs/README.md" && fail "the installed README has developer commands or pictures"
grep -q "Permission is hereby granted, free of charge" "$docs/LICENSE" || fail "LICENSE is not the MIT licence"
copyright=$docs/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not in the machine-readable format"
for line in "License: Expat" "License: GPL-2"; do
  grep -qx "$line" "$copyright" || fail "copyright has no paragraph $line"
done
for font_package in fonts-pc console-data; do
  grep -q "$font_package" "$copyright" || fail "copyright does not name $font_package, whose font the window reads"
done
gzip -dc "$docs/changelog.gz" | head -1 | grep -q '^velmora (' || fail "changelog.gz is not a Debian changelog of velmora"

[ "$failures" = 0 ] && echo "installed files as expected in $prefix"
exit "$failures"
