#!/usr/bin/env python3
"""Where callgrind's instructions go, by library and by function, optionally per unit of work.

  callgrind_per_unit.py --unit NAME FILE.cg
      the top functions of one profile
  callgrind_per_unit.py --unit NAME --count-lines PREFIX ONE.log MANY.log ONE.cg MANY.cg
      the difference of two profiles divided by the difference in the number of log lines that start
      with PREFIX (for example one line per device transaction): the cost of one unit
"""
import argparse
import collections
import re
import subprocess
import sys

LINE = re.compile(r"^\s*([\d,]+) \([^)]*\)\s+(?:\*\s+)?(.*)$")


def annotate(path, inclusive):
    out = subprocess.run(
        ["callgrind_annotate", "--threshold=100", "--inclusive=" + ("yes" if inclusive else "no"), path],
        check=True, capture_output=True, text=True).stdout
    costs = collections.Counter()
    for line in out.splitlines():
        m = LINE.match(line)
        if m:
            costs[m.group(2)] += int(m.group(1).replace(",", ""))
    return costs


def library(name):
    m = re.search(r"\[([^\]]*)\]\s*$", name)
    lib = m.group(1).rsplit("/", 1)[-1] if m else "?"
    if lib.startswith("libc.so") and "malloc" in name:
        return "malloc (libc)"
    return re.sub(r"\.so.*$", "", lib)


def function(name):
    name = re.sub(r"\s*\[[^\]]*\]\s*$", "", name)
    return re.sub(r"^[^:]*:", "", name, count=1) if not name.startswith("???:") else name[4:]


# Calls counted beside the instructions (bench_plant counts the same): where a regression comes from.
COUNTED_CALLS = [
    ("heap allocations", "malloc"),
    ("pool allocations", "SmallBlockPool::Allocate("),  # ending in "(": every overload
    ("copies of a variable", "CDDVariable::CDDVariable(CDDVariable const&)"),
    ("variables assigned", "CDDVariable::CopyFrom(CDDVariable const&)"),
    ("copies of a definition", "CDDDefinition::CDDDefinition(CDDDefinition const&)"),
]


def counted_calls(path):
    """How often the profile's counted functions were called (a recursion's levels together)."""
    names, calls, callee = {}, collections.Counter(), None
    def wanted(name):
        for text, function in COUNTED_CALLS:
            if name == function or (function.endswith("(") and name.startswith(function)):
                return text
        return None

    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(("fn=", "cfn=")):
                m = re.match(r"c?fn=(\(\d+\))?\s?(.*)$", line.rstrip("\n"))
                ident, name = m.group(1), m.group(2)
                if ident and name:
                    names[ident] = name
                elif ident:
                    name = names.get(ident, "")
                name = re.sub(r"'\d+$", "", name)
                callee = wanted(name) if line.startswith("c") else None
            elif line.startswith("calls="):
                if callee:
                    calls[callee] += int(line[6:].split()[0])
                callee = None
    return calls


def count_lines(path, prefix):
    with open(path, errors="replace") as f:
        return sum(1 for line in f if line.startswith(prefix))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--unit", default="run")
    p.add_argument("--count-lines", metavar="PREFIX")
    p.add_argument("--top", type=int, default=30)
    p.add_argument("files", nargs="+")
    a = p.parse_args()

    if a.count_lines is not None:
        if len(a.files) != 4:
            sys.exit("give ONE.log MANY.log ONE.cg MANY.cg")
        units = count_lines(a.files[1], a.count_lines) - count_lines(a.files[0], a.count_lines)
        if units <= 0:
            sys.exit("the second run has no more units than the first")
        profiles = [(annotate(a.files[2], inc), annotate(a.files[3], inc)) for inc in (False, True)]
        self_cost, incl = [{k: (many[k] - one.get(k, 0)) / units for k in many} for one, many in profiles]
    else:
        units = 1
        self_cost, incl = annotate(a.files[0], False), annotate(a.files[0], True)

    if a.count_lines is not None:
        one_calls, many_calls = counted_calls(a.files[2]), counted_calls(a.files[3])
        calls = {text: (many_calls[text] - one_calls[text]) / units for text, _ in COUNTED_CALLS}
    else:
        calls = counted_calls(a.files[0])

    total = self_cost.pop("PROGRAM TOTALS", 0)
    incl.pop("PROGRAM TOTALS", None)
    print(f"instructions per {a.unit}: {total:,.0f}" + (f"  ({units} {a.unit}s)" if units > 1 else ""))
    if total <= 0:
        sys.exit("no instructions counted")

    print(f"calls per {a.unit}: " + ", ".join(f"{calls[text]:,.1f} {text}" for text, _ in COUNTED_CALLS))

    by_library = collections.Counter()
    for name, cost in self_cost.items():
        by_library[library(name)] += cost
    print("\nown instructions by library:")
    for lib, cost in by_library.most_common(12):
        print(f"  {cost:>12,.0f} {100 * cost / total:5.1f}%  {lib}")

    print("\nfunctions with their callees (inclusive), largest first, below the loop that runs it all:")
    below = [kv for kv in incl.items() if kv[1] < 0.95 * total]
    for name, cost in sorted(below, key=lambda kv: -kv[1])[: a.top]:
        print(f"  {cost:>12,.0f} {100 * cost / total:5.1f}%  {function(name)[:110]}")

    print("\nfunctions by their own instructions:")
    for name, cost in sorted(self_cost.items(), key=lambda kv: -kv[1])[: a.top]:
        print(f"  {cost:>12,.0f} {100 * cost / total:5.1f}%  {function(name)[:110]}")


if __name__ == "__main__":
    main()
