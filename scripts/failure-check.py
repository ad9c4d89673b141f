#!/usr/bin/env python3
"""Fails when a C++ source of the tree lets a failure pass without a trace, and names the places.

Refused, in the git-tracked *.cpp and *.h outside tests/, testsupport/, bench/ and fuzz/ folders
(and files named *Test*.cpp):
  - an empty catch handler, of any type; a handler holding only a comment is empty too, since a
    comment leaves no trace. Trace it: catch (...) { kv::IgnoreFailure(); }
  - a (void) cast on a call of a function that is declared returning HRESULT, wherever in the tree
    it is declared (a name also declared with another result is let pass). Trace it:
    kv::IgnoreFailed(object->Advise(sink), "Advise");

    failure-check.py [ROOT]    checks the tree at ROOT (default: the tree of this script)
    failure-check.py --self-test

Prints "failure-check: FILE:LINE: what" per finding and ends with status 1, or ends with status 0.
The codemod that converts a tree imports this file for its lexer and its finders.
"""

import bisect
import os
import re
import subprocess
import sys
import tempfile

# ------------------------------------------------------------------------------------ the lexer

_PUNCT = ["<<=", ">>=", "...", "->*", "::", "->", "++", "--", "&&", "||", "==", "!=", "<=", ">=",
          "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "##", ".*"]

_LEXER = re.compile(r"""
    (?P<skip> \\\r?\n | \s+ | //(?:\\\r?\n|[^\n])* | /\*[\s\S]*?(?:\*/|\Z) )
  | (?P<str>  (?:u8|u|U|L)?R"(?P<delim>[^ ()\\\t\n]{0,16})\([\s\S]*?(?:\)(?P=delim)"|\Z)
            | (?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"?
            | (?:u8|u|U|L)?'(?:\\.|[^'\\\n])*'? )
  | (?P<id>   [A-Za-z_]\w* )
  | (?P<num>  \.?\d(?:[eEpP][+-]|[\w.'])* )
  | (?P<punct> """ + "|".join(re.escape(p) for p in _PUNCT) + r""" | [\s\S] )
""", re.VERBOSE)


class Token:
    __slots__ = ("kind", "text", "start", "end", "line", "logical")

    def __init__(self, kind, text, start, end, line, logical):
        self.kind = kind  # "id", "num", "str", "punct"
        self.text = text
        self.start = start  # offsets into the source
        self.end = end
        self.line = line
        self.logical = logical  # the line, counting a line continued by a backslash as one

    def __repr__(self):
        return f"{self.kind}:{self.text}@{self.line}"


def tokenize(src):
    """The tokens of a C++ source, comments left out; a string or character literal is one token."""
    breaks = [m.start() for m in re.finditer("\n", src)]
    logical_breaks = [m.start() for m in re.finditer(r"(?<!\\)\r?\n", src)]
    tokens = []
    for m in _LEXER.finditer(src):
        kind = m.lastgroup
        if kind == "skip":
            continue
        if kind == "delim":
            kind = "str"
        start = m.start()
        tokens.append(Token(kind, m.group(), start, m.end(), bisect.bisect_left(breaks, start) + 1,
                            bisect.bisect_left(logical_breaks, start) + 1))
    return tokens


def matching(tokens, i):
    """The index of the bracket that closes tokens[i] ("(", "[" or "{"), or len(tokens)."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    opens = set(pairs)
    closes = set(pairs.values())
    depth = 0
    for j in range(i, len(tokens)):
        t = tokens[j].text
        if tokens[j].kind != "punct":
            continue
        if t in opens:
            depth += 1
        elif t in closes:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens)


# ------------------------------------------------------------------- what returns an HRESULT

# Words that may stand between a result type and the function's name.
_BETWEEN = {"STDMETHODCALLTYPE", "__stdcall", "WINAPI", "CALLBACK", "APIENTRY"}
# Words before a name and its "(" that make it no declaration.
_NOT_A_TYPE = {"return", "co_return", "co_await", "co_yield", "throw", "else", "case", "new", "delete", "sizeof",
               "alignof", "decltype", "typeid", "noexcept", "operator", "goto", "do", "if", "while", "for",
               "switch", "catch", "static_assert", "using", "typedef", "template", "typename", "class", "struct",
               "enum", "union", "namespace", "public", "private", "protected", "and", "or", "not", "define",
               "void_t", "requires", "explicit", "friend", "default", "const_cast", "static_cast",
               "reinterpret_cast", "dynamic_cast", "__attribute__", "alignas", "inline", "static", "virtual",
               "constexpr", "consteval", "extern"}


def declared_names(tokens):
    """The names this source declares returning HRESULT, and those it declares returning another type."""
    hresult = set()
    other = set()
    n = len(tokens)
    for i, t in enumerate(tokens):
        if t.kind != "id":
            continue
        nxt = tokens[i + 1] if i + 1 < n else None
        # STDMETHOD(Name) and STDMETHODIMP [Class::]Name(
        if t.text == "STDMETHOD" and nxt and nxt.text == "(" and i + 2 < n and tokens[i + 2].kind == "id":
            hresult.add(tokens[i + 2].text)
            continue
        if t.text in ("STDMETHOD_", "STDMETHODIMP_"):
            continue
        if not nxt or nxt.text != "(":
            continue
        if i > 0 and tokens[i - 1].text in (".", "->", "##", "~"):
            continue  # a member call, a pasted name, a destructor
        # Walk back over Class:: qualifiers and calling conventions to the result type.
        j = i - 1
        while j >= 1 and tokens[j].text == "::" and tokens[j - 1].kind == "id":
            j -= 2
        if j >= 0 and tokens[j].text == "::":
            continue  # ::Name( - a call of a global function
        while j >= 0 and tokens[j].text in _BETWEEN:
            j -= 1
        if j < 0:
            continue
        before = tokens[j]
        if before.kind == "id" and before.text in ("HRESULT", "STDMETHODIMP"):
            hresult.add(t.text)
        elif before.kind == "id" and before.text not in _NOT_A_TYPE:
            other.add(t.text)
        elif before.text in ("*", "&", ">") and j >= 1 and (tokens[j - 1].kind == "id" or tokens[j - 1].text in
                                                           ("*", "&", ">", "::")):
            other.add(t.text)
    return hresult, other


def macro_names(tokens):
    """The #define'd declarations that paste a name (HRESULT get_##Prop(): {macro: [(parameter, prefix, suffix, HRESULT?)]}."""
    pasting = {}  # macro name -> [(parameter index, prefix, suffix, is HRESULT)]
    i = 0
    n = len(tokens)
    while i < n:
        if tokens[i].text == "#" and i + 3 < n and tokens[i + 1].text == "define" and tokens[i + 3].text == "(" \
                and tokens[i + 3].start == tokens[i + 2].end:
            macro = tokens[i + 2].text
            close = matching(tokens, i + 3)
            params = [t.text for t in tokens[i + 4:close] if t.kind == "id"]
            line_end = close + 1
            while line_end < n and tokens[line_end].logical == tokens[i].logical:
                line_end += 1
            body = tokens[close + 1:line_end]
            for k, t in enumerate(body):
                if t.text != "##":
                    continue
                # [prefix] ## PARAM [## suffix] (
                prefix = body[k - 1].text if k >= 1 and body[k - 1].kind == "id" else ""
                if k + 1 >= len(body) or body[k + 1].text not in params:
                    continue
                param = body[k + 1].text
                m = k + 2
                suffix = ""
                if m + 1 < len(body) and body[m].text == "##" and body[m + 1].kind == "id":
                    suffix = body[m + 1].text
                    m += 2
                if m >= len(body) or body[m].text != "(":
                    continue
                start = k - 2 if prefix else k - 1
                is_hr = start >= 0 and body[start].text == "HRESULT"
                pasting.setdefault(macro, []).append((params.index(param), prefix, suffix, is_hr))
            i = line_end
            continue
        i += 1
    return pasting


def expand_macro_uses(tokens, pasting, hresult, other):
    n = len(tokens)
    for i, t in enumerate(tokens):
        if t.kind != "id" or t.text not in pasting or i + 1 >= n or tokens[i + 1].text != "(":
            continue
        if i >= 1 and tokens[i - 1].text == "define":
            continue
        close = matching(tokens, i + 1)
        args = []
        current = []
        depth = 0
        for a in tokens[i + 2:close]:
            if a.text in ("(", "[", "{"):
                depth += 1
            elif a.text in (")", "]", "}"):
                depth -= 1
            if a.text == "," and depth == 0:
                args.append(current)
                current = []
            else:
                current.append(a)
        args.append(current)
        for index, prefix, suffix, is_hr in pasting[t.text]:
            if index < len(args) and len(args[index]) == 1 and args[index][0].kind == "id":
                (hresult if is_hr else other).add(prefix + args[index][0].text + suffix)


# ------------------------------------------------------------------------------- the findings

def void_casts(tokens):
    """Each (void) cast on a call: (index of "(", index past the expression, called name)."""
    found = []
    n = len(tokens)
    for i in range(n - 3):
        if not (tokens[i].text == "(" and tokens[i + 1].text == "void" and tokens[i + 2].text == ")"):
            continue
        j = i + 3
        depth = 0
        last_call = None
        while j < n:
            t = tokens[j]
            if depth == 0 and t.text == "{":
                break
            if t.kind == "punct" and t.text in ("(", "[", "{"):
                if t.text == "(" and depth == 0:
                    last_call = j
                depth += 1
            elif t.kind == "punct" and t.text in (")", "]", "}"):
                if depth == 0:
                    break
                depth -= 1
            elif depth == 0 and t.text in (";", ",", "?", ":", "=", "&&", "||"):
                break
            j += 1
        if last_call is None or tokens[j - 1].text != ")" or matching(tokens, last_call) != j - 1:
            continue
        # The called name: the word before the call's "(", past any template arguments.
        k = last_call - 1
        if k >= 0 and tokens[k].text == ">":
            depth = 0
            while k > i + 2:
                if tokens[k].text == ">":
                    depth += 1
                elif tokens[k].text == "<":
                    depth -= 1
                    if depth == 0:
                        k -= 1
                        break
                k -= 1
        if k <= i + 2 or tokens[k].kind != "id":
            continue
        found.append((i, j, tokens[k].text))
    return found


def empty_catches(tokens):
    """Each empty catch handler: (index of "catch", index of its "{")."""
    found = []
    n = len(tokens)
    for i, t in enumerate(tokens):
        if t.text != "catch" or t.kind != "id" or i + 1 >= n or tokens[i + 1].text != "(":
            continue
        close = matching(tokens, i + 1)
        if close + 2 < n and tokens[close + 1].text == "{" and tokens[close + 2].text == "}":
            found.append((i, close + 1))
    return found


# ----------------------------------------------------------------------------------- the tree

_SKIPPED_FOLDERS = {"tests", "testsupport", "bench", "fuzz"}


def checked(path):
    parts = path.split("/")
    if any(p in _SKIPPED_FOLDERS for p in parts[:-1]):
        return False
    name = parts[-1]
    return not (name.endswith(".cpp") and "Test" in name)


def tracked_sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z", "--", "*.cpp", "*.h"], check=True,
                         capture_output=True).stdout.decode()
    return sorted(p for p in out.split("\0") if p)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def hresult_names(sources):
    """The names declared returning HRESULT, and nowhere returning another type, in {path: tokens}."""
    hresult = set()
    other = set()
    pasting = {}
    for tokens in sources.values():
        h, o = declared_names(tokens)
        hresult |= h
        other |= o
        pasting.update(macro_names(tokens))
    for tokens in sources.values():
        expand_macro_uses(tokens, pasting, hresult, other)
    return hresult - other


def load(root):
    paths = tracked_sources(root)
    return {p: tokenize(read(root, p)) for p in paths}


def findings(root):
    sources = load(root)
    names = hresult_names(sources)
    out = []
    for path, tokens in sources.items():
        if not checked(path):
            continue
        for i, _ in empty_catches(tokens):
            out.append((path, tokens[i].line, "an empty catch handler leaves no trace (kv::IgnoreFailure())"))
        for i, _, name in void_casts(tokens):
            if name in names:
                out.append((path, tokens[i].line,
                            f"(void) drops the HRESULT of {name} (kv::IgnoreFailed(..., \"{name}\"))"))
    return sorted(out)


def check(root):
    found = findings(root)
    for path, line, what in found:
        print(f"failure-check: {path}:{line}: {what}")
    if found:
        return 1
    print("failure-check: every dropped failure leaves a trace")
    return 0


# ------------------------------------------------------------------------------- self-test

_SELF_TEST_HEADER = """#pragma once
struct ISink {
  virtual HRESULT Advise(int cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Notify() = 0;
  virtual bool Close() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
};
#define DECLARE_GET(Prop) virtual HRESULT get_##Prop(int* value) = 0;
struct IThing {
  DECLARE_GET(Size)
};
void Reset(int);
"""

_SELF_TEST_CASES = [
    # (name, body, expected finding lines)
    ("empty handler", "void F() {\n  try { G(); } catch (const std::exception&) {}\n}\n", [2]),
    ("empty catch-all", "void F() {\n  try { G(); } catch (...) {\n  }\n}\n", [2]),
    ("handler with a comment only", "void F() {\n  try { G(); } catch (...) {\n    // nothing to do\n  }\n}\n",
     [2]),
    ("bare (void) on an HRESULT call", "void F(ISink* s) {\n  (void)s->Advise(1);\n}\n", [2]),
    ("bare (void) in a calling convention", "void F(ISink* s) {\n  if (s) (void)s->Notify();\n}\n", [2]),
    ("bare (void) on a pasted name", "void F(IThing* t, int v) {\n  (void)t->get_Size(&v);\n}\n", [2]),
    ("bare (void) on QueryInterface", "void F(ISink* s, void** p) {\n  (void)s->QueryInterface(kIid, p);\n}\n", [2]),
    ("traced handler", "void F() {\n  try { G(); } catch (...) { kv::IgnoreFailure(); }\n}\n", []),
    ("traced call", "void F(ISink* s) {\n  kv::IgnoreFailed(s->Advise(1), \"Advise\");\n}\n", []),
    ("(void) on another result", "void F(ISink* s) {\n  (void)s->Close();\n}\n", []),
    ("(void) on a name with two results", "void F(ISink* s) {\n  (void)s->Reset();\n}\n", []),
    ("(void) on no call", "void F(int unused) {\n  (void)unused;\n}\nint G(void);\n", []),
    ("in a comment or text", "// (void)s->Advise(1); catch (...) {}\nconst char* t = \"(void)s->Advise(1);\";\n",
     []),
]


def self_test():
    failures = 0
    for name, body, expected in _SELF_TEST_CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "lib", "tests"))
            with open(os.path.join(root, "lib", "Sink.h"), "w") as f:
                f.write(_SELF_TEST_HEADER)
            with open(os.path.join(root, "lib", "Work.cpp"), "w") as f:
                f.write(body)
            # The same body in a test folder and a test file is not checked.
            with open(os.path.join(root, "lib", "tests", "Work.cpp"), "w") as f:
                f.write(body)
            with open(os.path.join(root, "lib", "WorkTest.cpp"), "w") as f:
                f.write(body)
            subprocess.run(["git", "-C", root, "init", "-q"], check=True)
            subprocess.run(["git", "-C", root, "add", "."], check=True)
            got = [line for path, line, _ in findings(root)]
            paths = {path for path, _, _ in findings(root)}
            if got != expected or paths - {"lib/Work.cpp"}:
                print(f"failure-check self-test: {name}: found {findings(root)}, expected lines {expected}")
                failures += 1
    if failures:
        return 1
    print(f"failure-check self-test: {len(_SELF_TEST_CASES)} cases pass")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) > 2:
        print(__doc__.split("\n\n")[2], file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    return check(root)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
