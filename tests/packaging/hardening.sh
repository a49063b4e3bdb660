#!/usr/bin/env bash
# Reads the hardening back from built programs: bound at start (BIND_NOW),
# position-independent, read-only relocations, the stack protector; and with
# --fortify, fortified libc calls (__NAME_chk) in the programs that have any:
# the compiler fortifies a call only where it knows the buffer's size, so a
# program may have none, but not all of them.
#   hardening.sh [--fortify] PROGRAM...
set -uo pipefail
fortify=0
if [ "${1:-}" = --fortify ]; then fortify=1; shift; fi
status=0 fortified_programs=0
for program in "$@"; do
  dynamic=$(readelf -dW "$program") header=$(readelf -hW "$program") segments=$(readelf -lW "$program")
  symbols=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}')
  problems=()
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || problems+=("not bound at start (no BIND_NOW)")
  grep -qE 'Type: +DYN' <<<"$header" && grep -qE '\(FLAGS_1\).*PIE' <<<"$dynamic" \
    || problems+=("not position-independent (PIE)")
  grep -q GNU_RELRO <<<"$segments" || problems+=("no read-only relocations (RELRO)")
  grep -qx __stack_chk_fail <<<"$symbols" || problems+=("no stack protector (__stack_chk_fail)")
  fortified=$(grep -cE '^__.*_chk$' <<<"$symbols")
  [ "$fortified" -gt 0 ] && fortified_programs=$((fortified_programs + 1))
  if [ ${#problems[@]} = 0 ]; then
    echo "$(basename "$program"): hardened; $fortified fortified calls"
  else
    printf 'FAIL: %s: %s\n' "$(basename "$program")" "${problems[@]}"
    status=1
  fi
done
if [ $fortify = 1 ] && [ $fortified_programs = 0 ]; then
  echo "FAIL: no program has a fortified call (_FORTIFY_SOURCE)"
  status=1
fi
exit $status
