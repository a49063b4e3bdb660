#!/usr/bin/env bash
# Runs lintian on a Debian package and fails on any error it reports
# (warnings and notes are shown, not counted).
#   lintian.sh DEB
set -uo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/install-deps.sh package)"; exit 77; }
report=$(lintian --tag-display-limit 0 "$1" 2>&1)
status=$?
grep -v '^running with root privileges' <<<"$report"
errors=$(grep -c '^E: ' <<<"$report")
echo "lintian: $errors errors"
# lintian exits 1 for errors, 2 when it could not check the package.
[ "$errors" = 0 ] && [ "$status" != 2 ]
