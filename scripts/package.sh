#!/usr/bin/env bash
# Builds a Release build (no tests) for /usr (the package preset) with
# Debian's build flags (dpkg-buildflags, every hardening feature on) and makes
# the Debian package build/package/velmora_*.deb with cpack; then checks that
# the package holds exactly packaging/installed-files.txt and depends on the
# libraries the programs link, and that lintian finds no error in it. Two runs
# on one commit give the same package, byte for byte.
#   scripts/package.sh [-j N] [CMAKE_OPTION...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
take_jobs "$@"
build=$top/build/package
bash "$top/scripts/install-deps.sh" package
# Every time stamp in the package is the last commit's, so that two builds of
# one commit give the same .deb (cpack clamps the files' times to it).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(bash "$top/tests/packaging/source_date.sh" "$top")}
# CMake reads no CPPFLAGS: they go in front of the C++ flags.
flags() { (cd "$top" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"); }
configure package -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" "${args[@]}"
cmake --build "$build" -j "$jobs"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/velmora_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: expected one velmora_*.deb in $build" >&2; exit 1; }
deb=${debs[0]}

bash "$top/tests/packaging/check_deb.sh" "$deb" "$top" /usr
dpkg-deb -f "$deb" Package Version Architecture Maintainer Section Depends
bash "$top/tests/packaging/lintian.sh" "$deb"
echo "$deb"
