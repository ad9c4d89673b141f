#!/usr/bin/env python3
"""Fails when a production source of a build lets a failure pass without a trace, and names the places.

The compiler itself refuses an HRESULT that is simply dropped (HRESULT is a [[nodiscard]] type, and
the test build makes -Wunused-result an error). What silences the compiler is judged here, by type,
from clang's syntax tree of every production source that the build compiles (clang-query over the
build's compile_commands.json):
  - an explicit cast to void of an expression of type HRESULT ((void)call, static_cast<void>(call),
    void(call)), or an HRESULT assigned to std::ignore. Trace it instead:
    kv::IgnoreFailed(object->Advise(sink), "Advise");
  - a catch handler that holds no statement, or only empty statements (a comment leaves no trace).
    Trace it: catch (...) { kv::IgnoreFailure(); }

Sources in tests/, testsupport/, bench/ and fuzz/ folders and files named *Test*.cpp are not judged.

    failure-check.py BUILD     checks the production sources compiled in the build folder BUILD
    failure-check.py --self-test

Prints "failure-check: FILE:LINE: what" per finding and ends with status 1 (also when clang cannot
read a source), or ends with status 0. KV_FAILURE_CHECK_JOBS sets how many sources are read at once
(default: the processors this process may use).
"""

import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CLANG_QUERY = "clang-query-14"

_HRESULT = 'hasType(cxxRecordDecl(hasName("::HRESULT")))'
# One bound name per finding; the message says what to do instead.
MATCHERS = {
    "void_cast": f"explicitCastExpr(hasDestinationType(voidType()), hasSourceExpression({_HRESULT}))",
    "ignored": ('cxxOperatorCallExpr(hasOverloadedOperatorName("="), '
                'hasArgument(0, declRefExpr(to(varDecl(hasName("::std::ignore"))))), '
                f"hasArgument(1, {_HRESULT}))"),
    "empty_handler": "cxxCatchStmt(has(compoundStmt(unless(has(stmt(unless(nullStmt())))))))",
}
MESSAGES = {
    "void_cast": 'a cast to void drops an HRESULT (kv::IgnoreFailed(CALL, "Name"))',
    "ignored": 'std::ignore drops an HRESULT (kv::IgnoreFailed(CALL, "Name"))',
    "empty_handler": "an empty catch handler leaves no trace (kv::IgnoreFailure())",
}

_NOTE = re.compile(r'^(.*?):(\d+):(\d+): note: "(\w+)" binds here')
_ERROR = re.compile(r"^(.*?):(\d+):(\d+): (?:fatal )?error: ")
_UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
_NOT_JUDGED = re.compile(r"(^|/)(tests|testsupport|bench|fuzz)/|Test[^/]*\.cpp$")


def judged(path, root):
    """Whether a source (an absolute real path) is production code of the tree at root."""
    if not path.startswith(root + "/"):
        return False
    relative = path[len(root) + 1:]
    return not relative.startswith("build") and not _NOT_JUDGED.search(relative)


def production_units(build, root):
    """The translation units of the compile database whose sources are all production code. A
    unity batch (a generated file that includes the sources of one target) counts by its sources."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = json.load(f)
    units = []
    for entry in database:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if "/Unity/unity_" in path:
            with open(path, encoding="utf-8") as f:
                sources = [os.path.realpath(s) for s in _UNITY_INCLUDE.findall(f.read())]
        else:
            sources = [path]
        if sources and all(judged(s, root) for s in sources):
            units.append(path)
    return sorted(set(units))


def query(build, unit):
    """Runs the matchers over one translation unit: (findings, errors)."""
    commands = ["set output diag", "set bind-root false"]
    commands += [f"match {matcher}.bind(\"{name}\")" for name, matcher in MATCHERS.items()]
    args = [CLANG_QUERY, "-p", build, "--extra-arg=-w", unit]
    for c in commands:
        args += ["-c", c]
    run = subprocess.run(args, capture_output=True, text=True)
    found = []
    errors = []
    for line in run.stdout.splitlines() + run.stderr.splitlines():
        m = _NOTE.match(line)
        if m and m.group(1).startswith("/"):
            found.append((os.path.realpath(m.group(1)), int(m.group(2)), m.group(4)))
        elif _ERROR.match(line):
            errors.append(line)
    if run.returncode != 0 and not errors:
        errors.append(f"{unit}: {CLANG_QUERY} ended with status {run.returncode}: {run.stderr.strip()[:500]}")
    return found, errors


def _jobs():
    """How many sources are read at once: KV_FAILURE_CHECK_JOBS, else the processors this process may use."""
    return int(os.environ.get("KV_FAILURE_CHECK_JOBS", "0")) or len(os.sched_getaffinity(0)) or 1


def findings(build, root=ROOT, jobs=None):
    """[(relative path, line, what)] of the production sources of the build, and clang's errors."""
    build = os.path.realpath(build)
    root = os.path.realpath(root)
    units = production_units(build, root)
    jobs = jobs or _jobs()
    found = set()
    errors = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for unit_found, unit_errors in pool.map(lambda u: query(build, u), units):
            found.update((os.path.relpath(p, root), line, MESSAGES[name]) for p, line, name in unit_found
                         if judged(p, root))
            errors += unit_errors
    return sorted(found), errors, len(units)


def check(build):
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        print(f"failure-check: {build}/compile_commands.json is missing (configure the build first)")
        return 2
    found, errors, units = findings(build)
    for line in errors:
        print(f"failure-check: clang cannot read a source: {line}")
    for path, line, what in found:
        print(f"failure-check: {path}:{line}: {what}")
    if found or errors:
        return 1
    if units == 0:
        print("failure-check: the build compiles no production source")
        return 1
    print(f"failure-check: every dropped failure leaves a trace ({units} translation units)")
    return 0


# ------------------------------------------------------------------------------- self-test

_SELF_TEST_HEADER = """#pragma once
#include <tuple>
#include "platform/com/ComBase.h"
struct ISink : IUnknown {
  virtual HRESULT Advise(int cookie) = 0;
  virtual HRESULT Close() = 0;
};
struct IFile {
  virtual bool Close() = 0;  // the same name with another result
};
#define SINK_MEMBERS(X) X(Size) X(Name)
#define DECLARE_GET(Prop) virtual HRESULT get_##Prop(int* value) = 0;
struct IThing : IUnknown {
  SINK_MEMBERS(DECLARE_GET)
};
void G();
"""

# (name, body of lib/Work.cpp, lines found, whether the compiler refuses it)
_SELF_TEST_CASES = [
    ("empty handler", "void F() {\n  try { G(); } catch (const std::exception&) {}\n}\n", [2], False),
    ("handler with a comment only", "void F() {\n  try { G(); } catch (...) {\n    // nothing to do\n  }\n}\n",
     [2], False),
    ("handler with only ;", "void F() {\n  try {\n    G();\n  } catch (...) {\n    ;\n  }\n}\n", [4], False),
    ("(void) on an HRESULT call", "void F(ISink* s) {\n  (void)s->Advise(1);\n}\n", [2], False),
    ("static_cast<void> on an HRESULT call", "void F(ISink* s) {\n  static_cast<void>(s->Advise(1));\n}\n",
     [2], False),
    ("void() on an HRESULT call", "void F(ISink* s) {\n  void(s->Advise(1));\n}\n", [2], False),
    ("std::ignore of an HRESULT", "void F(ISink* s) {\n  std::ignore = s->Advise(1);\n}\n", [2], False),
    ("a name shared with another result",
     "void F(ISink* s, IFile* f) {\n  (void)f->Close();\n  (void)s->Close();\n}\n", [3], False),
    ("a member a macro declares", "void F(IThing* t) {\n  int v = 0;\n  (void)t->get_Size(&v);\n}\n", [3],
     False),
    ("(void) on an HRESULT variable", "void F(ISink* s) {\n  const HRESULT hr = s->Advise(1);\n  (void)hr;\n}\n",
     [3], False),
    ("a bare HRESULT statement", "void F(ISink* s) {\n  s->Advise(1);\n}\n", [], True),
    ("a bare macro-declared member", "void F(IThing* t) {\n  int v = 0;\n  t->get_Name(&v);\n}\n", [], True),
    ("a dropped HRESULT of a lambda", "void F(ISink* s) {\n  [s] { return s->Advise(1); }();\n}\n", [], True),
    ("traced", "void F(ISink* s, IFile* f) {\n  kv::IgnoreFailed(s->Advise(1), \"Advise\");\n  (void)f->Close();\n"
     "  try { G(); } catch (...) { kv::IgnoreFailure(); }\n  if (FAILED(s->Close())) G();\n}\n", [], False),
]


def _plant(root, body):
    os.makedirs(os.path.join(root, "lib", "tests"))
    with open(os.path.join(root, "lib", "Sink.h"), "w") as f:
        f.write(_SELF_TEST_HEADER)
    source = '#include <exception>\n#include "lib/Sink.h"\n#include "platform/trace/IgnoredFailure.h"\n'
    lines_before = source.count("\n")
    for name in ("Work.cpp", os.path.join("tests", "Work.cpp"), "WorkTest.cpp"):
        with open(os.path.join(root, "lib", name), "w") as f:
            f.write(source + body)
    build = os.path.join(root, "build")
    os.makedirs(build)
    flags = f"-std=c++20 -I{root} -I{ROOT}"
    entries = [{"directory": build, "file": os.path.join(root, "lib", name),
                "command": f"clang++ {flags} -c {os.path.join(root, 'lib', name)}"}
               for name in ("Work.cpp", os.path.join("tests", "Work.cpp"), "WorkTest.cpp")]
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(entries, f)
    return build, flags, lines_before


def _self_test_case(case):
    """The complaints about one planted case (none when it is judged as expected)."""
    name, body, expected, refused = case
    complaints = []
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        build, flags, before = _plant(root, body)
        found, errors, _ = findings(build, root, jobs=1)
        got = [line - before for path, line, _ in found]
        paths = {path for path, _, _ in found}
        if errors or got != expected or paths - {"lib/Work.cpp"}:
            complaints.append(f"{name}: found {found} {errors}, expected lines {expected}")
        # The compiler, with the test build's flag, refuses what is dropped without a cast.
        compiled = subprocess.run(["c++", *flags.split(), "-Werror=unused-result", "-fsyntax-only",
                                   os.path.join(root, "lib", "Work.cpp")], capture_output=True, text=True)
        said = "unused-result" in compiled.stderr
        if (compiled.returncode != 0) != refused or said != refused:
            complaints.append(f"{name}: the compiler {'passed' if refused else 'refused'} it: "
                              f"{compiled.stderr.strip()[:2000]}")
    return complaints


def self_test():
    with ThreadPoolExecutor(max_workers=_jobs()) as pool:
        complaints = [c for case in pool.map(_self_test_case, _SELF_TEST_CASES) for c in case]
    for c in complaints:
        print(f"failure-check self-test: {c}")
    if complaints:
        return 1
    print(f"failure-check self-test: {len(_SELF_TEST_CASES)} cases pass")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2 or argv[1].startswith("-"):
        print(__doc__.split("\n\n")[3], file=sys.stderr)
        return 2
    return check(argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
