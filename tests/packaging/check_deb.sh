#!/usr/bin/env bash
# Checks a Debian package made by cpack: it holds exactly the files of
# packaging/installed-files.txt under its install prefix, and depends on a
# VGA font package that asks no question at install and the libraries the
# programs link.
#   check_deb.sh DEB SOURCE_DIR INSTALL_PREFIX
#   check_deb.sh --build BUILD_DIR SOURCE_DIR INSTALL_PREFIX  (makes the package
#     from the build first, in a temporary folder)
set -euo pipefail
if [ "$1" = --build ]; then
  shift
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  cpack --config "$1/CPackConfig.cmake" -B "$dir" -G DEB >/dev/null
  set -- "$dir"/velmora_*.deb "${@:2}"
fi
deb=$1 source=$2 prefix=${3#/}
status=0
if ! diff <(grep -v '^#' "$source/packaging/installed-files.txt" | sed "s|^|$prefix/|") \
          <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort); then
  echo "FAIL: the package's files differ from packaging/installed-files.txt (< expected, > packaged)"
  status=1
fi
depends=$(dpkg-deb -f "$deb" Depends)
for needed in "fonts-pc | console-data" libsdl2-2.0-0 libc6 libfreetype6; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] \
    || { echo "FAIL: Depends lacks $needed: $depends"; status=1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || { echo "FAIL: the package is not named velmora"; status=1; }
exit $status
