#!/usr/bin/env python3
"""Fails when a source of a build does not compile alone, or when a production source lets a failure
pass without a trace, and names the places.

clang (clang-query over the build's compile_commands.json) reads every source that the build compiles
once, alone: a source of a unity batch with its batch's own command and the batch replaced by the
source. In a batch a source also sees every header that the sources before it included, so one that
forgets an include compiles there and fails in every build that compiles source by source; here it
is refused with clang's first error.

The compiler itself refuses an HRESULT that is simply dropped (HRESULT is a [[nodiscard]] type, and
the test build makes -Wunused-result an error). What silences the compiler is judged here, by type,
from clang's syntax tree of every production source:
  - an explicit cast to void of an expression of type HRESULT ((void)call, static_cast<void>(call),
    void(call)), or an HRESULT assigned to std::ignore. Trace it instead:
    kv::IgnoreFailed(object->Advise(sink), "Advise");
  - a catch handler that holds no statement, or only empty statements (a comment leaves no trace).
    Trace it: catch (...) { kv::IgnoreFailure(); }

Sources in tests/, testsupport/, bench/ and fuzz/ folders and files named *Test*.cpp are read but not
judged.

    failure-check.py BUILD     checks the sources compiled in the build folder BUILD
    failure-check.py --self-test

Prints "failure-check: SOURCE: does not compile alone: first error" per source that clang cannot
read alone and "failure-check: FILE:LINE: what" per finding, and ends with status 1; or ends with
status 0. KV_FAILURE_CHECK_JOBS sets how many sources are read at once (default: the processors this
process may use).
"""

import json
import os
import re
import shlex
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


def alone_flags(command, directory, unit):
    """The flags of a compile command without its launcher, compiler, object and input (unit, a real path)."""
    if os.path.basename(command[0]) == "ccache":
        command = command[1:]
    flags = []
    skip = False
    for arg in command[1:]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c" and os.path.realpath(os.path.join(directory, arg)) != unit:
            flags.append(arg)
    return flags


def sources(build):
    """[(source, directory, flags)] of every source the build compiles, each with the flags of its
    own compile command; a source of a unity batch (a generated file that includes the sources of
    one target) with its batch's flags, so that it is read alone."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = json.load(f)
    found = {}
    for entry in database:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        command = list(entry["arguments"]) if "arguments" in entry else shlex.split(entry["command"])
        if "/Unity/unity_" in path:
            with open(path, encoding="utf-8") as f:
                batch = [os.path.realpath(s) for s in _UNITY_INCLUDE.findall(f.read())]
        else:
            batch = [path]
        for source in batch:
            found.setdefault(source, (entry["directory"], alone_flags(command, entry["directory"], path)))
    return sorted((source, directory, flags) for source, (directory, flags) in found.items())


def query(source, directory, flags, judge):
    """Reads one source alone, with the matchers when it is judged: (findings, its first error)."""
    args = [CLANG_QUERY]
    if judge:
        for c in ["set output diag", "set bind-root false"]:
            args += ["-c", c]
        args += [arg for name, matcher in MATCHERS.items() for arg in ("-c", f'match {matcher}.bind("{name}")')]
    else:
        # Read only (the matchers judge production code); a command keeps it from reading stdin.
        args += ["-c", "set bind-root false"]
    args += [source, "--", *flags, "-w"]
    run = subprocess.run(args, cwd=directory, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    found = []
    error = None
    for line in run.stdout.splitlines() + run.stderr.splitlines():
        m = _NOTE.match(line)
        if m and m.group(1).startswith("/"):
            found.append((os.path.realpath(m.group(1)), int(m.group(2)), m.group(4)))
        elif error is None and _ERROR.match(line):
            error = line
    if error is None and run.returncode != 0:
        error = f"{CLANG_QUERY} ended with status {run.returncode}: {run.stderr.strip()[:500]}"
    return found, error


def _jobs():
    """How many sources are read at once: KV_FAILURE_CHECK_JOBS, else the processors this process may use."""
    return int(os.environ.get("KV_FAILURE_CHECK_JOBS", "0")) or len(os.sched_getaffinity(0)) or 1


def findings(build, root=ROOT, jobs=None):
    """[(relative path, line, what)] of the production sources of the build, [(relative source,
    first error)] of every source that clang cannot read alone, and how many sources were read."""
    build = os.path.realpath(build)
    root = os.path.realpath(root)
    work = sources(build)
    jobs = jobs or _jobs()
    found = set()
    errors = []

    def read(item):
        source, directory, flags = item
        return source, query(source, directory, flags, judged(source, root))

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for source, (source_found, error) in pool.map(read, work):
            found.update((os.path.relpath(p, root), line, MESSAGES[name]) for p, line, name in source_found
                         if judged(p, root))
            if error:
                errors.append((os.path.relpath(source, root), error))
    return sorted(found), errors, len(work)


def check(build):
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        print(f"failure-check: {build}/compile_commands.json is missing (configure the build first)")
        return 2
    found, errors, count = findings(build)
    for source, error in errors:
        print(f"failure-check: {source}: does not compile alone: {error}")
    for path, line, what in found:
        print(f"failure-check: {path}:{line}: {what}")
    if found or errors:
        return 1
    if count == 0:
        print("failure-check: the build compiles no source")
        return 1
    print(f"failure-check: each of {count} sources compiles alone, and every dropped failure leaves a trace")
    return 0


# ------------------------------------------------------------------------------- self-test

# Sink.h, at the root of the planted tree.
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


_SELF_TEST_FLAGS = "-std=c++20 -I{root} -I" + ROOT


def _plant(root, files):
    """Writes the files (name under lib/: text) and a build whose one unity batch includes them all."""
    os.makedirs(os.path.join(root, "lib", "tests"))
    for name, text in files.items():
        with open(os.path.join(root, "lib", name), "w") as f:
            f.write(text)
    build = os.path.join(root, "build")
    os.makedirs(os.path.join(build, "Unity"))
    batch = os.path.join(build, "Unity", "unity_0_cxx.cxx")
    with open(batch, "w") as f:
        f.write("/* generated by CMake */\n\n")
        f.write("".join(f'#include "{os.path.join(root, "lib", name)}"\n\n' for name in files))
    flags = _SELF_TEST_FLAGS.format(root=root)
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump([{"directory": build, "file": batch, "command": f"c++ {flags} -o unity_0_cxx.cxx.o -c {batch}"}],
                  f)
    return build


def _self_test_case(case):
    """The complaints about one planted case (none when it is judged as expected)."""
    name, body, expected, refused = case
    complaints = []
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        with open(os.path.join(root, "Sink.h"), "w") as f:
            f.write(_SELF_TEST_HEADER)
        source = '#include <exception>\n#include "Sink.h"\n#include "platform/trace/IgnoredFailure.h"\n'
        before = source.count("\n")
        # The same text as production code, as a test and as a test folder's source: only the first is judged.
        build = _plant(root, {n: source + body for n in ("Work.cpp", os.path.join("tests", "Work.cpp"), "WorkTest.cpp")})
        found, errors, _ = findings(build, root, jobs=1)
        got = [line - before for path, line, _ in found]
        paths = {path for path, _, _ in found}
        if errors or got != expected or paths - {"lib/Work.cpp"}:
            complaints.append(f"{name}: found {found} {errors}, expected lines {expected}")
        # The compiler, with the test build's flag, refuses what is dropped without a cast.
        compiled = subprocess.run(["c++", *_SELF_TEST_FLAGS.format(root=root).split(), "-Werror=unused-result",
                                   "-fsyntax-only", os.path.join(root, "lib", "Work.cpp")],
                                  capture_output=True, text=True)
        said = "unused-result" in compiled.stderr
        if (compiled.returncode != 0) != refused or said != refused:
            complaints.append(f"{name}: the compiler {'passed' if refused else 'refused'} it: "
                              f"{compiled.stderr.strip()[:2000]}")
    return complaints


def _self_test_alone():
    """A batch whose later sources use what only the first includes: each of those is refused, a test too."""
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        uses_string = 'std::string {}() {{ return "a"; }}\n'
        build = _plant(root, {
            "First.cpp": "#include <string>\n" + uses_string.format("First"),
            "Second.cpp": uses_string.format("Second"),
            "Third.cpp": "#include <string>\n" + uses_string.format("Third"),
            os.path.join("tests", "FourthTest.cpp"): uses_string.format("Fourth"),
        })
        found, errors, count = findings(build, root, jobs=1)
        refused = sorted(source for source, _ in errors)
        if found or count != 4 or refused != ["lib/Second.cpp", "lib/tests/FourthTest.cpp"]:
            return [f"sources that compile only beside a batch neighbour: found {found}, refused {errors} "
                    f"of {count} sources, expected lib/Second.cpp and lib/tests/FourthTest.cpp of 4"]
        if any("undeclared identifier 'std'" not in error for _, error in errors):
            return [f"sources that compile only beside a batch neighbour: not the compiler's first error: {errors}"]
    return []


def self_test():
    with ThreadPoolExecutor(max_workers=_jobs()) as pool:
        cases = [pool.submit(_self_test_case, case) for case in _SELF_TEST_CASES]
        cases.append(pool.submit(_self_test_alone))
        complaints = [c for case in cases for c in case.result()]
    for c in complaints:
        print(f"failure-check self-test: {c}")
    if complaints:
        return 1
    print(f"failure-check self-test: {len(cases)} cases pass")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2 or argv[1].startswith("-"):
        print(next(p for p in __doc__.split("\n\n") if p.lstrip().startswith("failure-check.py")), file=sys.stderr)
        return 2
    return check(argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
