#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the layers of the program as CMake sees them: each of the project's own targets (no
tests, benchmarks or fuzz targets) with the targets it links directly, the links that another
path already implies left out, highest layer first. Read from `cmake --graphviz` on a scratch
configuration, so it cannot drift from the build.

  scripts/layer-graph.py               prints the graph
  scripts/layer-graph.py --check FILE  exits 1 unless FILE (the README) holds the graph as printed,
                                       between the lines "<!-- layer graph -->" and
                                       "<!-- end of layer graph -->"
  scripts/layer-graph.py --update FILE writes the graph there
"""

import os
import re
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BEGIN = "<!-- layer graph -->"
END = "<!-- end of layer graph -->"
OPTIONS = """set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
"""


def read_graph():
    """{target: set of targets it links}, the project's own targets only."""
    with tempfile.TemporaryDirectory() as scratch:
        build = os.path.join(scratch, "build")
        os.mkdir(build)
        with open(os.path.join(build, "CMakeGraphVizOptions.cmake"), "w") as options:
            options.write(OPTIONS)
        dot = os.path.join(scratch, "layers.dot")
        subprocess.run(
            ["cmake", "-S", SOURCE, "-B", build, "-DVELLUMARK_BUILD_TESTS=OFF",
             "-DVELLUMARK_BUILD_BENCHMARKS=OFF", "-DVELLUMARK_BUILD_FUZZERS=OFF",
             "--graphviz=" + dot],
            check=True, stdout=subprocess.DEVNULL)
        with open(dot) as text:
            lines = text.read().splitlines()
    names = {}
    links = {}
    for line in lines:
        node = re.match(r'\s*"(node\d+)" \[ label = "([^"]+)"', line)
        if node:
            names[node.group(1)] = node.group(2)
            links.setdefault(node.group(2), set())
            continue
        edge = re.match(r'\s*"(node\d+)" -> "(node\d+)"', line)
        if edge:
            links.setdefault(names[edge.group(1)], set()).add(names[edge.group(2)])
    return links


def reachable(links, start):
    seen = set()
    stack = list(links[start])
    while stack:
        target = stack.pop()
        if target not in seen:
            seen.add(target)
            stack.extend(links[target])
    return seen


def reduced(links):
    """Each target's links without those that another of its links already reaches."""
    return {target: {dep for dep in deps
                     if not any(dep in reachable(links, other) for other in deps if other != dep)}
            for target, deps in links.items()}


def height(links, target, memo):
    if target not in memo:
        memo[target] = 1 + max((height(links, dep, memo) for dep in links[target]), default=0)
    return memo[target]


def graph_text():
    links = read_graph()
    direct = reduced(links)
    memo = {}
    order = sorted(links, key=lambda target: (-height(links, target, memo), target))
    rows = []
    for target in order:
        deps = sorted(direct[target], key=lambda dep: (-height(links, dep, memo), dep))
        rows.append(target + (" ── " + ", ".join(deps) if deps else ""))
    return "\n".join(rows) + "\n"


def main():
    text = graph_text()
    if len(sys.argv) == 3 and sys.argv[1] in ("--check", "--update"):
        with open(sys.argv[2]) as readme:
            content = readme.read()
        block = re.search(re.escape(BEGIN) + r"\n```\n(.*?)```\n" + re.escape(END), content,
                          re.S)
        if block is None:
            print(f"{sys.argv[2]} holds no block between {BEGIN} and {END}", file=sys.stderr)
            return 1
        if sys.argv[1] == "--update":
            with open(sys.argv[2], "w") as readme:
                readme.write(content[:block.start(1)] + text + content[block.end(1):])
            return 0
        if block.group(1) != text:
            print(f"{sys.argv[2]}'s layer graph differs from the build's; it is now:\n{text}",
                  file=sys.stderr)
            return 1
        return 0
    if len(sys.argv) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
