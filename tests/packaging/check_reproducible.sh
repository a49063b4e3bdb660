#!/usr/bin/env bash
# Makes the Debian package from one build twice, a second apart, with
# SOURCE_DATE_EPOCH as scripts/package.sh sets it, and compares the two:
# the same sha256, else the files that differ.
#   check_reproducible.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(bash "$source/tests/packaging/source_date.sh" "$source")}
for run in 1 2; do
  # The staged files, links and folders are made anew each run, with the time
  # of that run.
  [ $run = 1 ] || sleep 1.1
  cpack --config "$build/CPackConfig.cmake" -B "$dir/$run" -G DEB >/dev/null
done
first=$(sha256sum "$dir"/1/velmora_*.deb | cut -d' ' -f1)
second=$(sha256sum "$dir"/2/velmora_*.deb | cut -d' ' -f1)
if [ "$first" != "$second" ]; then
  echo "FAIL: two packages of one build differ: $first and $second"
  for run in 1 2; do
    dpkg-deb --fsys-tarfile "$dir"/$run/velmora_*.deb | tar -tv --full-time > "$dir/$run.list"
  done
  diff "$dir/1.list" "$dir/2.list" | head -20
  exit 1
fi
echo "the same package twice: sha256 $first"
