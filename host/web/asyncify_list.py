#!/usr/bin/env python3
"""asyncify_list.py PROGRAM.js INDIRECT LIST: writes the functions of the
program (PROGRAM.js and PROGRAM.wasm, linked with --profiling-funcs and
nothing instrumented) that can be on the stack when it suspends, one a line,
for emscripten's -sASYNCIFY_ONLY=@LIST.

Left to itself Asyncify instruments every function that makes an indirect
call (virtual functions, std::function, and every call inside a try or with a
destructor to run, which emscripten's exceptions make through invoke_*):
nearly all of the program, which doubles its size. Here the list is the
least set closed under direct calls (an invoke_* of a constant function
counts as a direct call) that holds the imports that suspend (emscripten_sleep,
EM_ASYNC_JS), emscripten's dynCall_* (between invoke_* and its function) and
the functions INDIRECT names as "caller: NAME": those whose indirect calls can
reach a wait ('*' matches any characters). It is made again from each build.
A function that can wait and is in the table (its address taken) must be
named as "reached: NAME", with its callers: one that is not stops the build,
as does a line that names no function.

The list holds binaryen's wildcard patterns: the characters that emscripten
or binaryen read as separators become '*' (matching a little more only
instruments a little more)."""
import fnmatch
import os
import re
import subprocess
import sys

SUSPENDING = re.compile(r"^(_emscripten_sleep|__asyncjs__\w+)$")
FUNC = re.compile(r"^ \(func \$(\S+)")
IMPORT = re.compile(r'^ \(import "[^"]*" "([^"]*)" \(func \$(\S+)')
CALL = re.compile(r"\(call \$([^\s)]+)")
CONSTANT = re.compile(r"^\s*\(i32\.const (\d+)\)$")


def unescape(name):
    return re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def js_imports(js):
    """The wasm's import fields as the JavaScript names them (emscripten minifies the fields)."""
    found = re.search(r"asmLibraryArg\s*=\s*\{([^}]*)\}", js)
    return dict(re.findall(r'"?([\w$]+)"?\s*:\s*([\w$]+)', found.group(1))) if found else {}


def read_module(wat, fields):
    """Imports by their JavaScript name; each function's direct callees; the table."""
    imports, calls, table = {}, {}, []
    current = invoke = None
    for line in wat.splitlines():
        if line.startswith(" (import "):
            m = IMPORT.match(line)
            if m:
                imports[m.group(2)] = fields.get(m.group(1), m.group(1))
        elif line.startswith(" (func "):
            current = calls.setdefault(FUNC.match(line).group(1), set())
        elif line.startswith(" (elem "):
            table += re.findall(r"\$(\S+?)(?=[ )])", line.split(")", 1)[1])
        elif current is not None and line.startswith("  "):
            if invoke:
                constant = CONSTANT.match(line)
                current.add(("table", int(constant.group(1))) if constant else invoke)
                invoke = None
            for callee in CALL.findall(line):
                if imports.get(callee, "").startswith("invoke_") and line.rstrip().endswith(callee):
                    invoke = callee  # the function called is the next line, where it is a constant
                else:
                    current.add(callee)
        elif not line.startswith("  "):
            current = None
    invoked = set()
    for name, callees in calls.items():
        # Table index n is the elem segment's (n - 1)th function: the segment starts at 1.
        constant = {table[c[1] - 1] for c in callees if isinstance(c, tuple) and 0 < c[1] <= len(table)}
        invoked |= constant
        calls[name] = {c for c in callees if not isinstance(c, tuple)} | constant
    return imports, calls, table, invoked


def matching(calls, pattern):
    named = {name for name in calls if fnmatch.fnmatchcase(unescape(name), pattern.replace("[", "[[]"))}
    if not named:
        raise LookupError(pattern)
    return named


def suspending(imports, calls, callers_of_waits):
    can = {name for name, js in imports.items() if SUSPENDING.match(js)}
    can |= {name for name in calls if name.startswith("dynCall_")}
    for pattern in callers_of_waits:
        can |= matching(calls, pattern)
    callers = {}
    for name, callees in calls.items():
        for callee in callees:
            callers.setdefault(callee, set()).add(name)
    todo = list(can)
    while todo:
        for caller in callers.get(todo.pop(), ()):
            if caller not in can:
                can.add(caller)
                todo.append(caller)
    return can


def unnamed_waits(can, calls, table, invoked, reached):
    """Functions that can wait and are called through a pointer or a virtual
    function (in the table, not only an invoke_* of a constant), that no
    "reached:" line names: their callers are not known to be listed."""
    named = set()
    for pattern in reached:
        named |= matching(calls, pattern)
    waits = set(table) & can - invoked - named
    return sorted(unescape(n) for n in waits if n in calls and not n.startswith("dynCall_"))


def pattern(name):
    return re.sub(r"\*+", "*", re.sub(r"[.?#,()<>\[\]{}]", "*", name))


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, indirect_file, out = argv[1:]
    wasm = re.sub(r"\.js$", "", program) + ".wasm"
    wat = subprocess.run([os.environ.get("WASM_DIS", "wasm-dis"), wasm], check=True,
                         stdout=subprocess.PIPE).stdout.decode("utf-8", "replace")
    with open(program, encoding="utf-8") as f:
        imports, calls, table, invoked = read_module(wat, js_imports(f.read()))
    lines = {"caller": [], "reached": []}
    with open(indirect_file, encoding="utf-8") as f:
        for line in f:
            kind, _, name = line.partition(":")
            if kind in lines and not line.startswith("#"):
                lines[kind].append(name.strip())
    if "main" not in calls or not table:
        print(f"asyncify_list.py: {wasm} has no names or no table (link it with --profiling-funcs)", file=sys.stderr)
        return 1
    try:
        can = suspending(imports, calls, lines["caller"])
        unnamed = unnamed_waits(can, calls, table, invoked, lines["reached"])
    except LookupError as missing:
        print(f"asyncify_list.py: {indirect_file} names '{missing}', which the program no longer has (renamed, or "
              "inlined into its callers): name the functions that now make the indirect call", file=sys.stderr)
        return 1
    if unnamed:
        print(f"asyncify_list.py: these can wait and are called through a pointer or a virtual function; name each "
              f"in {indirect_file} as reached:, and the functions that call it so as caller:\n  " +
              "\n  ".join(unnamed), file=sys.stderr)
        return 1
    names = sorted(unescape(n) for n in can if n in calls)
    if "main" not in names:
        print("asyncify_list.py: main cannot suspend: the program's waits are not where they were", file=sys.stderr)
        return 1
    with open(out, "w", encoding="utf-8") as f:
        f.write("".join(sorted({pattern(n) + "\n" for n in names})))
    print(f"asyncify_list.py: {len(names)} of {len(calls)} functions can be on the stack when the program waits")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
