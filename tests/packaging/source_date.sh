#!/usr/bin/env bash
# Prints the package's date, in seconds since 1970: the last commit's, or,
# outside a git checkout, the newest time of packaging/changelog.
#   source_date.sh SOURCE_DIR
set -euo pipefail
git -C "$1" log -1 --format=%ct 2>/dev/null || stat -c %Y "$1/packaging/changelog"
