#!/usr/bin/env bash
# Runs lintian on a Debian package and fails on any error it reports, and on
# a program built without a hardening feature (BIND_NOW, PIE, the stack
# protector); other warnings and notes are shown, not counted.
#   lintian.sh DEB
set -uo pipefail
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/install-deps.sh package)"; exit 77; }
report=$(lintian --display-info --tag-display-limit 0 "$1" 2>&1)
status=$?
grep -v '^running with root privileges' <<<"$report"
errors=$(grep -c '^E: ' <<<"$report")
unhardened=$(grep -cE ' hardening-no-(bindnow|pie|stackprotector)( |$)' <<<"$report")
echo "lintian: $errors errors, $unhardened programs without a hardening feature"
# lintian exits 1 for errors, 2 when it could not check the package.
[ "$errors" = 0 ] && [ "$unhardened" = 0 ] && [ "$status" != 2 ]
