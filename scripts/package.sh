#!/usr/bin/env bash
# Builds a Release build (no tests) for /usr and makes the Debian package
# build/package/velmora_*.deb with cpack; then checks that the package holds
# exactly packaging/installed-files.txt and depends on console-data and the
# libraries the programs link. Extra arguments go to cmake.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/package
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  "$@" >/dev/null
cmake --build "$build"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/velmora_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: expected one velmora_*.deb in $build" >&2; exit 1; }
deb=${debs[0]}

bash "$top/tests/packaging/check_deb.sh" "$deb" "$top" /usr
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Depends
echo "$deb"
