#!/usr/bin/env python3
"""Fails when a source of a build does not compile alone, or when a production file lets a failure
pass without a trace, and names the places.

Compiles alone: in a unity batch a source also sees every header that the sources before it
included (and what they declared), so one that forgets an include compiles there and fails in every
build that compiles source by source. The first source of each batch, and every source the build
compiles outside a batch, compiled alone in the build itself; each later source of a batch is read
once more alone here, by the build's own compiler with its batch's flags (-fsyntax-only), and is
refused with the compiler's first error or warning.

Failures that pass without a trace: the compiler refuses an HRESULT that is dropped (HRESULT is a
[[nodiscard]] type and the test build makes -Wunused-result an error), converted to or from bool,
or handed to kv::Discard. What silences the compiler is judged here in the production files (every
source and header of the tree outside tests/, testsupport/, bench/, fuzz/ and *Test*.cpp), from
their text with comments and literals blanked:
  - a cast to void, of anything: (void)x, static_cast<void>(x), void(x). A value the
    code has no use for goes to kv::Discard(x) (platform/trace/Discard.h), which refuses an HRESULT;
    an HRESULT goes to kv::IgnoreFailed(call, "Name"), which traces a failure.
  - a catch handler that holds no statement, or only empty statements (a comment leaves no trace).
    Trace it: catch (...) { kv::IgnoreFailure(); }
  - where the text cannot tell (void(x) beside a function type such as void(int), a name for void,
    and std::ignore, which takes any value), clang reads the file (clang-query, through a source of the build that
    includes it) and judges by type: a cast to void, and an HRESULT assigned to std::ignore.

    failure-check.py BUILD            checks the build folder BUILD and the tree's production files
    failure-check.py BUILD --record   the same, and records in scripts/compiles-alone.sha256 the
                                      digest of every source that compiled alone
    failure-check.py --self-test

A source read alone once need not be read again while nothing it is made of changes: its digest
(SHA-256 of the compiler's version, its flags and the source's preprocessed text, with the tree's and
the build's folders written as @ROOT@ and @BUILD@) is then known, from scripts/compiles-alone.sha256
(committed with the tree) or from BUILD/compiles-alone.sha256 (what this build folder read before). The
compiler's result is a function of exactly these, so a known digest is as good as a read; preprocessing
costs a tenth of the read. A changed header, flag, compiler or library version changes the digest.

Prints "failure-check: SOURCE: does not compile alone: first error" per source that does not
compile alone and "failure-check: FILE:LINE: what" per finding, and ends with status 1; or ends with
status 0. While it reads, it prints how far it is at least every 30 seconds. KV_FAILURE_CHECK_JOBS
sets how many sources are read at once (default: the processors this process may use).
"""

import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
CLANG_QUERY = "clang-query-14"
PROGRESS_SECONDS = 30

MESSAGES = {
    "void_cast": 'a cast to void (kv::Discard(VALUE); an HRESULT: kv::IgnoreFailed(CALL, "Name"))',
    "ignored": 'std::ignore drops an HRESULT (kv::IgnoreFailed(CALL, "Name"))',
    "empty_handler": "an empty catch handler leaves no trace (kv::IgnoreFailure())",
}

_HRESULT = 'hasType(cxxRecordDecl(hasName("::HRESULT")))'
# clang's judge, for the files whose text cannot tell; one bound name per finding.
MATCHERS = {
    "void_cast": "explicitCastExpr(hasDestinationType(hasCanonicalType(voidType())))",
    "ignored": ('cxxOperatorCallExpr(hasOverloadedOperatorName("="), '
                'hasArgument(0, declRefExpr(to(varDecl(hasName("::std::ignore"))))), '
                f"hasArgument(1, {_HRESULT}))"),
    "empty_handler": "cxxCatchStmt(has(compoundStmt(unless(has(stmt(unless(nullStmt())))))))",
}

_NOTE = re.compile(r'^(.*?):(\d+):(\d+): note: "(\w+)" binds here')
_ERROR = re.compile(r"^(.*?):(\d+):(\d+): (?:fatal )?error: ")
_UNITY_INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
_NOT_JUDGED = re.compile(r"(^|/)(tests|testsupport|bench|fuzz)/|Test[^/]*\.cpp$")
_EXTENSIONS = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inl")


def judged(path, root):
    """Whether a file (an absolute real path) is production code of the tree at root."""
    if not path.startswith(root + "/"):
        return False
    relative = path[len(root) + 1:]
    return not relative.startswith("build") and not _NOT_JUDGED.search(relative)


def production_files(root):
    """Every production source and header of the tree at root (build folders and hidden ones aside)."""
    found = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith((".", "build")))
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(_EXTENSIONS)]
    return [path for path in found if judged(path, root)]


# ------------------------------------------------------------------------------- the text judge

def blank(text):
    """The text with comments and string and character literals blanked (lines and columns kept)."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif text[i] in "\"'" and not (text[i] == "'" and i > 0 and text[i - 1].isalnum()):  # 1'000
            raw = re.match(r'R"([^(\s]*)\(', text[i - 1:i + 20]) if text[i] == '"' and i > 0 else None
            if raw:
                j = text.find(")" + raw.group(1) + '"', i)
                j = n if j < 0 else j + len(raw.group(1)) + 2
            else:
                j = i + 1
                while j < n and text[j] != text[i] and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j = min(j + 1, n)
            for k in range(i + 1, j - 1):
                if text[k] != "\n":
                    out[k] = " "
            i = j
            continue
        else:
            i += 1
            continue
        for k in range(i, j):
            if text[k] != "\n":
                out[k] = " "
        i = j
    return "".join(out)


_KEYWORDS = {"return", "else", "do", "case", "co_return", "co_yield", "throw", "co_await", "default"}
_C_CAST = re.compile(r"\(\s*void\s*\)")
_NAMED_CAST = re.compile(r"\b(?:static_cast|reinterpret_cast|const_cast)\s*<\s*void\s*>")
_VOID_CALL = re.compile(r"\bvoid\s*\(\s*(?![*&^)]|\.\.\.|[\w:]*::\*)")
_VOID_ALIAS = re.compile(r"\busing\s+\w+\s*=\s*void\s*;|\btypedef\s+void\s+\w+\s*;")
_IGNORE = re.compile(r"\bignore\b")
_CATCH = re.compile(r"\bcatch\s*\(")
_EMPTY_BODY = re.compile(r"\s*\{[\s;]*\}")


def _before(text, at):
    """The token in front of position at: a word, or one character."""
    m = re.search(r"(\w+|\S)\s*$", text[:at])
    return m.group(1) if m else ""


def _closing(text, at):
    """The position after the parenthesis that closes the one opened just before at."""
    depth = 1
    while at < len(text) and depth:
        depth += {"(": 1, ")": -1}.get(text[at], 0)
        at += 1
    return at


def judge_text(text):
    """([(line, what)] found in one production file's text, whether clang must judge it)."""
    code = blank(text.replace("\\\n", "  "))
    found = []
    unsure = False

    def line(at):
        return code.count("\n", 0, at) + 1

    for m in _C_CAST.finditer(code):
        before = _before(code, m.start())
        # f(void) is a parameter list, (void)x a cast (also right after a macro's parameters).
        head = code[code.rfind("\n", 0, m.start()) + 1:m.start()]
        if re.fullmatch(r"\s*#\s*define\s+\w+\([^()]*\)\s*", head) or not (
                before in (")", "]", ">") or (re.fullmatch(r"\w+", before) and before not in _KEYWORDS)):
            found.append((line(m.start()), "void_cast"))
    found += [(line(m.start()), "void_cast") for m in _NAMED_CAST.finditer(code)]
    for m in _VOID_CALL.finditer(code):
        # void(x) is a cast where an expression starts; void(int) is a function type. Where it is
        # not plain, clang tells.
        if _before(code, m.start()) not in ("<", ",", "(", "operator", "::"):
            unsure = True
    # A name for void (using is_transparent = void;) may stand in a cast; std::ignore takes any value,
    # an HRESULT only by mistake. clang tells by type (a member or a variable named ignore aside).
    unsure = unsure or bool(_VOID_ALIAS.search(code))
    for m in _IGNORE.finditer(code):
        before = _before(code, m.start())
        assigned = re.match(r"\s*=(?!=)", code[m.end():]) and not re.fullmatch(r"\w+|\.|>", before)
        if before == ":" or assigned:
            unsure = True
    for m in _CATCH.finditer(code):
        end = _closing(code, m.end())
        if _EMPTY_BODY.match(code, end):
            found.append((line(m.start()), "empty_handler"))
    return found, unsure


# ------------------------------------------------------------------------------- the build

def alone_flags(command, directory, unit):
    """The compiler and flags of a compile command without its launcher, object and input (unit, a real path)."""
    if os.path.basename(command[0]) == "ccache":
        command = command[1:]
    flags = [command[0]]
    skip = False
    for arg in command[1:]:
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif arg not in ("-c", "-MD", "-MMD") and os.path.realpath(os.path.join(directory, arg)) != unit:
            flags.append(arg)
    return flags


def sources(build):
    """[(source, directory, compiler and flags, whether it compiled alone in the build)] of every
    source the build compiles; a source of a unity batch (a generated file that includes the sources
    of one target) with its batch's command: the first of a batch compiled alone, the others did not."""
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
        flags = alone_flags(command, entry["directory"], path)
        for index, source in enumerate(batch):
            alone = index == 0
            if source not in found or (alone and not found[source][2]):
                found[source] = (entry["directory"], flags, alone)
    return sorted((source, directory, flags, alone) for source, (directory, flags, alone) in found.items())


def compile_alone(source, directory, flags):
    """The first error (or warning, which the build makes an error) of the build's compiler reading
    one source alone, or None."""
    run = subprocess.run([*flags, "-fsyntax-only", source], cwd=directory, stdin=subprocess.DEVNULL,
                         capture_output=True, text=True)
    if run.returncode == 0:
        return None
    for line in run.stderr.splitlines():
        if _ERROR.match(line):
            return line
    return f"{flags[0]} ended with status {run.returncode}: {run.stderr.strip()[:500]}"


KNOWN_LIST = os.path.join("scripts", "compiles-alone.sha256")
BUILD_LIST = "compiles-alone.sha256"
_compiler_versions = {}
_versions_lock = threading.Lock()


def _compiler_version(compiler, directory):
    """The first line the compiler prints of its version (one run per compiler)."""
    with _versions_lock:
        if compiler not in _compiler_versions:
            run = subprocess.run([compiler, "--version"], cwd=directory, stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True)
            _compiler_versions[compiler] = (run.stdout.splitlines() or [""])[0]
        return _compiler_versions[compiler]


def digest(source, directory, flags, root, build):
    """The digest of one source read alone (see the module's text), or None when it does not preprocess."""
    run = subprocess.run([*flags, "-E", source], cwd=directory, stdin=subprocess.DEVNULL,
                         capture_output=True)
    if run.returncode != 0:
        return None

    def neutral(text):
        return text.replace(build.encode(), b"@BUILD@").replace(root.encode(), b"@ROOT@")

    h = hashlib.sha256()
    h.update(_compiler_version(flags[0], directory).encode() + b"\0")
    h.update(neutral("\0".join(flags[1:]).encode()) + b"\0")
    h.update(neutral(os.path.relpath(source, root).encode()) + b"\0")
    h.update(neutral(run.stdout))
    return h.hexdigest()


def read_known(path):
    """The digests a list holds (one per line, the digest first; a source's name may follow)."""
    try:
        with open(path, encoding="utf-8") as f:
            return {line.split()[0] for line in f if line.strip() and not line.startswith("#")}
    except OSError:
        return set()


def clang_judge(source, directory, flags):
    """clang's findings by type in one source and the headers it includes: [(path, line, name)], error."""
    args = [CLANG_QUERY, "-c", "set output diag", "-c", "set bind-root false"]
    args += [arg for name, matcher in MATCHERS.items() for arg in ("-c", f'match {matcher}.bind("{name}")')]
    args += [source, "--", *flags[1:], "-w"]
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


class _Progress:
    """Prints how many of the reads are done at least every PROGRESS_SECONDS while they run."""

    def __init__(self, total, quiet):
        self.total, self.done, self.quiet = total, 0, quiet
        self.start = time.monotonic()
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        while not self.stop.wait(PROGRESS_SECONDS):
            self.say()

    def say(self):
        if not self.quiet:
            print(f"failure-check: {self.done} of {self.total} read ({time.monotonic() - self.start:.0f} s)",
                  flush=True)

    def step(self):
        with self.lock:
            self.done += 1

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stop.set()
        self.thread.join()


def _includer(header, work, root):
    """A source of the build that includes the header (named from the source root, or from its own folder)."""
    name = os.path.relpath(header, root)
    pattern = re.compile(r'^\s*#\s*include\s*"(' + re.escape(name) + "|" + re.escape(os.path.basename(header)) +
                         r')"', re.MULTILINE)
    for source, directory, flags, _ in work:
        if source == header:
            return source, directory, flags
        try:
            with open(source, encoding="utf-8", errors="replace") as f:
                if pattern.search(f.read()):
                    return source, directory, flags
        except OSError:
            pass
    return None


def findings(build, root=ROOT, jobs=None, quiet=False, record=None, stats=None):
    """[(relative path, line, what)] of the tree's production files, [(relative source, first error)]
    of every source that does not compile alone (or that clang could not read), and how many
    sources were checked alone (read, or known by digest). With record, the digests of every source
    that compiled alone (relative source, digest) are appended to it; with stats, stats["known"] is
    set to how many were known by their digest."""
    build = os.path.realpath(build)
    root = os.path.realpath(root)
    known = read_known(os.path.join(root, KNOWN_LIST)) | read_known(os.path.join(build, BUILD_LIST))
    learned = []
    learned_lock = threading.Lock()
    counts = {"known": 0}
    work = sources(build)
    jobs = jobs or _jobs()
    found = set()
    errors = []

    unsure = []
    for path in production_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text_found, text_unsure = judge_text(f.read())
        found.update((os.path.relpath(path, root), line, MESSAGES[name]) for line, name in text_found)
        if text_unsure:
            unsure.append(path)
    judge = {}
    for path in unsure:
        reader = _includer(path, work, root)
        if reader is None:
            errors.append((os.path.relpath(path, root), "no source of the build includes it, so clang cannot judge it"))
        else:
            judge.setdefault(reader[0], reader)
    alone = [(source, directory, flags) for source, directory, flags, compiled in work if not compiled]
    if not quiet:
        print(f"failure-check: {len(production_files(root))} production files judged by their text; "
              f"reading {len(alone)} sources alone (the other {len(work) - len(alone)} compiled alone in the "
              f"build) and {len(judge)} with clang for {len(unsure)} files its text leaves open", flush=True)

    def read_alone(source, directory, flags):
        key = digest(source, directory, flags, root, build)
        if key is not None and key in known:
            with learned_lock:
                counts["known"] += 1
                learned.append((os.path.relpath(source, root), key))
            return None
        error = compile_alone(source, directory, flags)
        if error is None and key is not None:
            with learned_lock:
                learned.append((os.path.relpath(source, root), key))
        return error

    def read(item):
        kind, (source, directory, flags) = item
        try:
            if kind == "alone":
                return kind, source, [], read_alone(source, directory, flags)
            return (kind, source, *clang_judge(source, directory, flags))
        finally:
            progress.step()

    items = [("judge", v) for v in judge.values()] + [("alone", v) for v in alone]
    with _Progress(len(items), quiet) as progress, ThreadPoolExecutor(max_workers=jobs) as pool:
        for kind, source, source_found, error in pool.map(read, items):
            found.update((os.path.relpath(p, root), line, MESSAGES[name]) for p, line, name in source_found
                         if judged(p, root) and p in unsure)
            if error:
                errors.append((os.path.relpath(source, root), error))
        progress.say()
    # This build folder remembers what it read, so the next run reads only what changed.
    with open(os.path.join(build, BUILD_LIST), "a", encoding="utf-8") as f:
        f.writelines(f"{key}  {name}\n" for name, key in learned if key not in known)
    if record is not None:
        record.extend(learned)
    if stats is not None:
        stats["known"] = counts["known"]
    if not quiet:
        print(f"failure-check: {counts['known']} of the {len(alone)} sources known by their digest, "
              f"{len(alone) - counts['known']} read", flush=True)
    return sorted(found), sorted(set(errors)), len(alone)


def check(build, record=False):
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        print(f"failure-check: {build}/compile_commands.json is missing (configure the build first)")
        return 2
    learned = [] if record else None
    found, errors, count = findings(build, record=learned)
    if record and not errors:
        with open(os.path.join(ROOT, KNOWN_LIST), "w", encoding="utf-8") as f:
            f.write("# Digests of the sources that compiled alone (scripts/failure-check.py BUILD --record).\n")
            f.writelines(f"{key}  {name}\n" for name, key in sorted(set(learned)))
        print(f"failure-check: {len(set(learned))} digests recorded in {KNOWN_LIST}")
    for source, error in errors:
        print(f"failure-check: {source}: does not compile alone: {error}")
    for path, line, what in found:
        print(f"failure-check: {path}:{line}: {what}")
    if found or errors:
        return 1
    print(f"failure-check: every source compiles alone ({count} checked once more), and every dropped failure "
          "leaves a trace")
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

# (name, body of lib/Work.cpp, lines found, what the compiler says when it refuses it, or None)
_SELF_TEST_CASES = [
    ("empty handler", "void F() {\n  try { G(); } catch (const std::exception&) {}\n}\n", [2], None),
    ("handler with a comment only", "void F() {\n  try { G(); } catch (...) {\n    // nothing to do\n  }\n}\n",
     [2], None),
    ("handler with only ;", "void F() {\n  try {\n    G();\n  } catch (...) {\n    ;\n  }\n}\n", [4], None),
    ("(void) on an HRESULT call", "void F(ISink* s) {\n  (void)s->Advise(1);\n}\n", [2], None),
    ("static_cast<void> on an HRESULT call", "void F(ISink* s) {\n  static_cast<void>(s->Advise(1));\n}\n",
     [2], None),
    ("void() on an HRESULT call", "void F(ISink* s) {\n  void(s->Advise(1));\n}\n", [2], None),
    ("void() beside a function type",
     "#include <functional>\nvoid F(ISink* s) {\n  std::function<void(int)> f;\n  void(s->Advise(1));\n}\n", [4], None),
    ("std::ignore of an HRESULT", "void F(ISink* s) {\n  std::ignore = s->Advise(1);\n}\n", [2], None),
    ("a name shared with another result",
     "void F(ISink* s, IFile* f) {\n  (void)f->Close();\n  (void)s->Close();\n}\n", [2, 3], None),
    ("a member a macro declares", "void F(IThing* t) {\n  int v = 0;\n  (void)t->get_Size(&v);\n}\n", [3], None),
    ("(void) on an HRESULT variable", "void F(ISink* s) {\n  const HRESULT hr = s->Advise(1);\n  (void)hr;\n}\n",
     [3], None),
    ("a cast to a name for void", "using Nothing = void;\nvoid F(ISink* s) {\n  static_cast<Nothing>(s->Advise(1));\n}\n",
     [3], None),
    ("a cast to void in a macro", "#define DROP(x) (void)(x)\nvoid F(ISink* s) {\n  DROP(s->Advise(1));\n}\n", [1],
     None),
    ("a bare HRESULT statement", "void F(ISink* s) {\n  s->Advise(1);\n}\n", [], "unused-result"),
    ("a bare macro-declared member", "void F(IThing* t) {\n  int v = 0;\n  t->get_Name(&v);\n}\n", [],
     "unused-result"),
    ("a dropped HRESULT of a lambda", "void F(ISink* s) {\n  [s] { return s->Advise(1); }();\n}\n", [],
     "unused-result"),
    ("an HRESULT taken as bool", "bool F(ISink* s) {\n  bool b = s->Advise(1);\n  return b;\n}\n", [], "deleted"),
    ("an HRESULT tested as bool", "void F(ISink* s) {\n  if (s->Advise(1)) G();\n}\n", [], "deleted"),
    ("a bool taken as HRESULT", "HRESULT F() {\n  HRESULT h = true;\n  return h;\n}\n", [], "deleted"),
    ("an HRESULT handed to kv::Discard", "void F(ISink* s) {\n  kv::Discard(s->Advise(1));\n}\n", [],
     "constraints"),
    ("traced", "void F(ISink* s, IFile* f) {\n  kv::IgnoreFailed(s->Advise(1), \"Advise\");\n  kv::Discard(f->Close());\n"
     "  try { G(); } catch (...) { kv::IgnoreFailure(); }\n  if (FAILED(s->Close())) G();\n"
     "  const char* text = \"(void)x; catch (...) {}\";\n  kv::Discard(text);\n}\nvoid H(void) {}\n", [], None),
]

_SELF_TEST_INCLUDES = ('#include <exception>\n#include "Sink.h"\n#include "platform/trace/IgnoreFailed.h"\n'
                       '#include "platform/trace/IgnoredFailure.h"\n#include "platform/trace/Discard.h"\n')
_SELF_TEST_FLAGS = "-std=c++20 -Wall -Wextra -Werror -I{root} -I" + ROOT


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
    name, body, expected, compiler_says = case
    complaints = []
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        with open(os.path.join(root, "Sink.h"), "w") as f:
            f.write(_SELF_TEST_HEADER)
        before = _SELF_TEST_INCLUDES.count("\n")
        # The same text as production code, as a test and as a test folder's source: only the first is
        # judged. The test folder's source comes first in the batch, so that Work.cpp is read alone too.
        text = _SELF_TEST_INCLUDES + body
        build = _plant(root, {n: text for n in (os.path.join("tests", "Work.cpp"), "Work.cpp", "WorkTest.cpp")})
        found, errors, _ = findings(build, root, jobs=1, quiet=True)
        got = [line - before for path, line, _ in found]
        paths = {path for path, _, _ in found}
        if compiler_says:
            errors = []  # read alone, the compiler refuses it too (below)
        if errors or got != expected or paths - {"lib/Work.cpp"}:
            complaints.append(f"{name}: found {found} {errors}, expected lines {expected}")
        # The compiler, with the test build's flags, refuses what is dropped or mistaken without a cast.
        compiled = subprocess.run(["c++", *_SELF_TEST_FLAGS.format(root=root).split(), "-Werror=unused-result",
                                   "-fsyntax-only", os.path.join(root, "lib", "Work.cpp")],
                                  capture_output=True, text=True)
        said = compiler_says is not None and compiler_says in compiled.stderr
        if (compiled.returncode != 0) != (compiler_says is not None) or said != (compiler_says is not None):
            complaints.append(f"{name}: the compiler {'passed' if compiler_says else 'refused'} it: "
                              f"{compiled.stderr.strip()[:2000]}")
    return complaints


def _self_test_alone():
    """A batch whose later sources use what only the first includes or declares: each of those is
    refused, a test too; a static function that only a later source uses warns alone and is refused."""
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        uses_string = 'std::string {}() {{ return "a"; }}\n'
        build = _plant(root, {
            "First.cpp": ("#include <string>\nusing Text = std::string;\nstatic int Helper() { return 1; }\n" +
                          uses_string.format("First")),
            "Second.cpp": uses_string.format("Second"),
            "Third.cpp": "#include <string>\n" + uses_string.format("Third"),
            "Fifth.cpp": "#include <string>\nText Fifth() { return Text(); }\n",
            "Sixth.cpp": "int Sixth() { return Helper(); }\n",
            os.path.join("tests", "FourthTest.cpp"): uses_string.format("Fourth"),
        })
        found, errors, count = findings(build, root, jobs=1, quiet=True)
        refused = sorted(source for source, _ in errors)
        expected = ["lib/Fifth.cpp", "lib/Second.cpp", "lib/Sixth.cpp", "lib/tests/FourthTest.cpp"]
        if found or count != 5 or refused != expected:
            return [f"sources that compile only beside a batch neighbour: found {found}, refused {errors} "
                    f"of {count} sources read alone, expected {expected} of 5"]
        if any(os.path.basename(source) not in error or " error: " not in error for source, error in errors):
            return [f"sources that compile only beside a batch neighbour: not the compiler's first error: {errors}"]
    return []


def _self_test_known():
    """A source read alone once is known by its digest the next time; once a header it includes
    changes, it is read again and refused when it no longer compiles alone."""
    with tempfile.TemporaryDirectory() as root:
        root = os.path.realpath(root)
        with open(os.path.join(root, "Names.h"), "w") as f:
            f.write("#pragma once\n#include <string>\nusing Text = std::string;\n")
        build = _plant(root, {"First.cpp": "int First() { return 1; }\n",
                              "Second.cpp": '#include "Names.h"\nText Second() { return "b"; }\n'})
        runs = []
        for _ in range(2):
            stats = {}
            found, errors, count = findings(build, root, jobs=1, quiet=True, stats=stats)
            runs.append((found, errors, count, stats["known"]))
        with open(os.path.join(root, "Names.h"), "w") as f:
            f.write("#pragma once\n")
        stats = {}
        found, errors, count = findings(build, root, jobs=1, quiet=True, stats=stats)
        refused = [source for source, _ in errors]
        if runs != [([], [], 1, 0), ([], [], 1, 1)] or refused != ["lib/Second.cpp"] or stats["known"]:
            return [f"a source known by its digest: runs {runs}, then refused {errors} with "
                    f"{stats['known']} known; expected 0 then 1 known, then lib/Second.cpp refused"]
    return []


def self_test():
    with ThreadPoolExecutor(max_workers=_jobs()) as pool:
        cases = [pool.submit(_self_test_case, case) for case in _SELF_TEST_CASES]
        cases.append(pool.submit(_self_test_alone))
        cases.append(pool.submit(_self_test_known))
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
    record = argv[2:] == ["--record"]
    if len(argv) not in (2, 3) or argv[1].startswith("-") or (len(argv) == 3 and not record):
        print(next(p for p in __doc__.split("\n\n") if p.lstrip().startswith("failure-check.py")), file=sys.stderr)
        return 2
    return check(argv[1], record)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
