#!/usr/bin/env python3
"""The list of functions Asyncify instruments (host/web/asyncify_list.py),
over a small module in binaryen's text form: what can be on the stack when
the program waits, through direct calls, invoke_* of a constant function and
the callers named for indirect calls; a wait behind a pointer that is not
named stops the build, as does a name that matches nothing."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "host", "web"))
import asyncify_list  # noqa: E402

# $sleeper waits and is stored as a pointer (table index 2), called by
# $clock_wait through call_indirect; $viewer is invoked as the constant 1
# (exceptions), $reader calls $clock_wait directly; $painter never waits.
MODULE = r"""(module
 (type $i32_=>_none (func (param i32)))
 (import "a" "b" (func $emscripten_sleep (param i32)))
 (import "a" "c" (func $invoke_vi (param i32 i32)))
 (import "a" "d" (func $NotifyFrame))
 (table $0 3 3 funcref)
 (elem (i32.const 1) $viewer $sleeper)
 (func $main (param $0 i32) (param $1 i32) (result i32)
  (call $invoke_vi
   (i32.const 1)
   (local.get $0)
  )
  (call $painter)
  (i32.const 0)
 )
 (func $viewer (param $0 i32)
  (call $reader)
 )
 (func $reader
  (call $clock_wait\28unsigned\20long\20long\29
   (i64.const 5)
  )
 )
 (func $clock_wait\28unsigned\20long\20long\29 (param $0 i64)
  (call_indirect (type $i32_=>_none)
   (i32.const 5)
   (i32.load
    (i32.const 1024)
   )
  )
 )
 (func $sleeper (param $0 i32)
  (call $emscripten_sleep
   (local.get $0)
  )
 )
 (func $painter
  (call $NotifyFrame)
 )
 (func $dynCall_vi (param $0 i32) (param $1 i32)
  (call_indirect (type $i32_=>_none)
   (local.get $1)
   (local.get $0)
  )
 )
)
"""
FIELDS = {"b": "_emscripten_sleep", "c": "invoke_vi", "d": "NotifyFrame"}


def main():
    failures = []

    def check(what, got, expected):
        if got != expected:
            failures.append(f"{what}: {got!r}, expected {expected!r}")

    imports, calls, table, invoked = asyncify_list.read_module(MODULE, FIELDS)
    check("the constant invoke is a call", sorted(calls["main"]), ["painter", "viewer"])
    check("invoked", invoked, {"viewer"})
    can = asyncify_list.suspending(imports, calls, ["clock_wait(*"])
    names = sorted(asyncify_list.unescape(n) for n in can if n in calls)
    check("on the stack when waiting", names,
          ["clock_wait(unsigned long long)", "dynCall_vi", "main", "reader", "sleeper", "viewer"])
    check("the caller not named leaves its callers out",
          sorted(n for n in asyncify_list.suspending(imports, calls, []) if n in calls), ["dynCall_vi", "sleeper"])
    check("the wait behind a pointer, not named", asyncify_list.unnamed_waits(can, calls, table, invoked, []),
          ["sleeper"])
    check("named", asyncify_list.unnamed_waits(can, calls, table, invoked, ["sleeper"]), [])
    try:
        asyncify_list.suspending(imports, calls, ["pc::Gone()"])
        failures.append("a caller that matches nothing was taken")
    except LookupError:
        pass
    check("patterns", asyncify_list.pattern("pc::dos::File::Open(std::string_view<char, x>, int) const"),
          "pc::dos::File::Open*std::string_view*char* x* int* const")
    for failure in failures:
        print("asyncify_list:", failure)
    print(f"asyncify_list: {'FAILED' if failures else 'all passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
