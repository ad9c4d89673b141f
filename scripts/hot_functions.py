#!/usr/bin/env python3
"""Lists the functions of this build's own libraries and programs that callgrind profiles ran, by
their symbol names, for the linker's symbol ordering file: the hottest first, each once.

    python3 scripts/hot_functions.py BUILD_DIR OUT PROFILE.cg...

The profiles must be written with --demangle=no. Functions of the first profile come first (by
their own instructions), then those that only a later profile ran. Names that are not symbols
(addresses, callgrind's recursion marks) are left out.
"""
import re
import sys
from collections import Counter

# A function or object line: "fn=(id) name" defines an id, "fn=(id)" uses it; "cfn="/"cob=" name a callee.
NAMED = re.compile(r"^(c?)(fn|ob)=\((\d+)\)(?: (.*))?$")


def own_functions(path, build):
    """The build's own functions in a profile, by their own instruction counts, hottest first."""
    names, objects, cost = {}, {}, Counter()
    object_of, current, current_object, after_calls = {}, None, None, False
    with open(path, encoding="utf-8", errors="replace") as profile:
        for line in profile:
            line = line.rstrip("\n")
            match = NAMED.match(line)
            if match:
                callee, kind, number, name = match.groups()
                table = names if kind == "fn" else objects
                if name:
                    table[number] = name
                if not callee and kind == "fn":
                    current = number
                    object_of[current] = current_object
                elif not callee:
                    current_object = number
                continue
            if line.startswith("calls="):
                after_calls = True  # the next cost line is the call's inclusive cost
                continue
            if line[:1].isdigit() or line[:1] in "+-*":
                fields = line.split()
                if after_calls:
                    after_calls = False
                elif current is not None and len(fields) >= 2:
                    cost[current] += int(fields[1])
    ordered = []
    for function, _ in cost.most_common():
        name = names.get(function, "").split("'")[0]
        if name.startswith("_Z") and objects.get(object_of.get(function), "").startswith(build):
            ordered.append(name)
    return ordered


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    build, out = sys.argv[1].rstrip("/") + "/", sys.argv[2]
    listed = {}
    for path in sys.argv[3:]:
        for name in own_functions(path, build):
            listed.setdefault(name, None)
    if not listed:
        sys.exit("no function of the build was found in the profiles")
    with open(out, "w", encoding="utf-8") as result:
        result.write("\n".join(listed) + "\n")
    print(f"{len(listed)} functions written to {out}")


if __name__ == "__main__":
    main()
