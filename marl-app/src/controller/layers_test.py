#!/usr/bin/env python3
"""The controller's includes run one way only.

A module is a header with its source (same path without the extension). The
controller is three layers: core/ at the bottom, one folder per concern above
it, and the files directly in controller/ (the registration of the window
callbacks, start_controller and the start and stop of the GUI) on top. This
check fails when a module includes a header of a higher layer (core/ a
concern, a concern the top) or when modules include each other round a cycle.
Tests (*_test.cpp) are left out: they may use any layer.

Usage: layers_test.py MARL_APP_SRC_DIR
"""
import os
import re
import sys

CONCERNS = {"search", "viewer", "library", "indexing", "onboarding", "settings", "updates"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer(module):
    """0 core/, 1 a concern folder, 2 the top of controller/; None outside it."""
    parts = module.split("/")
    if parts[0] != "controller":
        return None
    if len(parts) == 2:
        return 2
    if parts[1] == "core":
        return 0
    if parts[1] in CONCERNS:
        return 1
    return -1  # a folder this check does not know


def main(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith((".h", ".cpp")) and not name.endswith("_test.cpp"):
                files.append(os.path.join(folder, name))
    module_of = {f: os.path.splitext(os.path.relpath(f, root))[0] for f in files}
    modules = set(module_of.values())
    edges = {m: set() for m in modules}
    problems = []
    for path, module in sorted(module_of.items()):
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = os.path.splitext(match.group(1))[0]
                if target not in modules or target == module:
                    continue
                edges[module].add(target)
                lo, hi = layer(module), layer(target)
                if lo == -1:
                    problems.append(f"{module}: a folder of the controller without a layer")
                elif lo is not None and hi is not None and hi > lo:
                    problems.append(
                        f"{os.path.relpath(path, root)}:{number}: includes {match.group(1)}, "
                        f"a higher layer")

    # Tarjan's strongly connected components: every one with more than one
    # module is a cycle.
    index, low, stack, on_stack, cycles = {}, {}, [], set(), []
    counter = [0]
    sys.setrecursionlimit(10000)

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                cycles.append(sorted(component))

    for v in sorted(modules):
        if v not in index:
            visit(v)
    for component in cycles:
        problems.append("modules that include each other round a cycle: " + ", ".join(component))

    for problem in sorted(set(problems)):
        print(problem)
    print(f"{len(modules)} modules, {len(cycles)} cycles, {len(set(problems))} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "marl-app/src"))
