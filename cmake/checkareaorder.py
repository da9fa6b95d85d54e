#!/usr/bin/env python3
"""Holds the area libraries under src/ to one order.

    checkareaorder.py <source folder>    check the tree; exit 1 naming each fault
    checkareaorder.py --self-test        check that faults in a made-up tree are found

The order is cmake/AreaOrder.txt, bottom to top. The links are the kx_<area>
names of each area's kx_area(<name> LIBS ...) call (and of any
target_link_libraries(kx_<name> ...)) in src/<area>/CMakeLists.txt. Faults:
  - an area folder the order does not list, or a listed area without a folder;
  - a cycle among the links, named area by area;
  - a link to an area that is not below the linking one;
  - an #include "<area>/..." of an area that the including area does not
    reach through its links (links are public, so they carry on upwards).
"""

import os
import re
import sys
import tempfile

ORDER_FILE = os.path.join("cmake", "AreaOrder.txt")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([A-Za-z0-9_]+)/[^">]+[">]')
COMMENT = re.compile(r"#.*$")


def read_order(top):
    order = []
    with open(os.path.join(top, ORDER_FILE), encoding="utf-8") as f:
        for line in f:
            words = COMMENT.sub("", line).split()
            if words:
                order.append(words[0])
    return order


def cmake_calls(text, command):
    """The argument words of every call of `command` in a CMake file."""
    text = "\n".join(COMMENT.sub("", line) for line in text.splitlines())
    for m in re.finditer(r"\b%s\s*\(" % re.escape(command), text):
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        yield text[m.end():i - 1].split()


def read_links(top, areas):
    """{area: set of areas it links} from src/<area>/CMakeLists.txt."""
    links = {}
    for area in areas:
        with open(os.path.join(top, "src", area, "CMakeLists.txt"), encoding="utf-8") as f:
            text = f.read()
        named = set()
        for words in cmake_calls(text, "kx_area"):
            if words and words[0] == area:
                named.update(words[1:])
        for words in cmake_calls(text, "target_link_libraries"):
            if words and words[0] == "kx_" + area:
                named.update(words[1:])
        links[area] = {w[3:] for w in named if w.startswith("kx_") and w[3:] in areas and w[3:] != area}
    return links


def find_cycle(links):
    """One cycle of the link graph as a list of areas (first repeated last), or None."""
    state = {}
    path = []

    def visit(a):
        state[a] = "open"
        path.append(a)
        for b in sorted(links.get(a, ())):
            if state.get(b) == "open":
                return path[path.index(b):] + [b]
            if b not in state:
                found = visit(b)
                if found:
                    return found
        path.pop()
        state[a] = "done"
        return None

    for a in sorted(links):
        if a not in state:
            found = visit(a)
            if found:
                return found
    return None


def reach(links, area):
    seen, todo = set(), [area]
    while todo:
        for b in links.get(todo.pop(), ()):
            if b not in seen:
                seen.add(b)
                todo.append(b)
    return seen


def check(top):
    """The faults of the tree at `top`, one text each."""
    faults = []
    src = os.path.join(top, "src")
    areas = sorted(d for d in os.listdir(src) if os.path.isfile(os.path.join(src, d, "CMakeLists.txt")))
    order = read_order(top)
    for a in areas:
        if a not in order:
            faults.append("area %s is missing from %s: give it its place there" % (a, ORDER_FILE))
    for a in order:
        if a not in areas:
            faults.append("%s lists %s, which is no area under src/" % (ORDER_FILE, a))
    if len(set(order)) != len(order):
        faults.append("%s lists an area twice" % ORDER_FILE)
    links = read_links(top, areas)

    cycle = find_cycle(links)
    if cycle:
        faults.append("the area libraries link in a cycle: " + " -> ".join(cycle))

    rank = {a: i for i, a in enumerate(order)}
    for a in areas:
        for b in sorted(links[a]):
            if a in rank and b in rank and rank[b] >= rank[a]:
                faults.append("kx_%s links kx_%s, which %s puts above it" % (a, b, ORDER_FILE))

    for a in areas:
        reachable = reach(links, a)
        for folder, _, files in os.walk(os.path.join(src, a)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        b = m.group(1)
                        if b in areas and b != a and b not in reachable:
                            faults.append("%s:%d includes a header of %s, which kx_%s does not link"
                                          % (os.path.relpath(path, top), number, b, a))
    return faults


def self_test():
    """Faults planted in a small tree must be found and named."""
    def tree(files):
        top = tempfile.mkdtemp(prefix="kx_areaorder_")
        for rel, text in files.items():
            path = os.path.join(top, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return top

    good = {
        ORDER_FILE: "low  # bottom\nmid\nhigh # top\n",
        "src/low/CMakeLists.txt": "kx_area(low LIBS Qt5::Core)\n",
        "src/low/a.h": "#pragma once\n",
        "src/mid/CMakeLists.txt": "kx_area(mid LIBS kx_low\n  Qt5::Core)  # kx_high in a comment\n",
        "src/mid/b.cpp": '#include "low/a.h"\n#include <QString>\n',
        "src/high/CMakeLists.txt": "kx_area(high LIBS kx_mid)\n",
        "src/high/c.cpp": '#include "low/a.h"\n#include "mid/b.h"\n',
    }
    cases = [
        ("a sound tree", {}, None),
        ("a link back down the order", {"src/low/CMakeLists.txt": "kx_area(low LIBS kx_high)\n"},
         "the area libraries link in a cycle: high -> mid -> low -> high"),
        ("a link added afterwards", {"src/low/CMakeLists.txt": "kx_area(low)\ntarget_link_libraries(kx_low PUBLIC kx_mid)\n"},
         "kx_low links kx_mid, which cmake/AreaOrder.txt puts above it"),
        ("an include without a link", {"src/low/d.cpp": '#include "high/c.h"\n'},
         "src/low/d.cpp:1 includes a header of high, which kx_low does not link"),
        ("an area the order lacks", {"src/new/CMakeLists.txt": "kx_area(new)\n"},
         "area new is missing from cmake/AreaOrder.txt"),
    ]
    failed = 0
    for title, change, expected in cases:
        faults = check(tree(dict(good, **change)))
        ok = (not faults) if expected is None else any(f.startswith(expected) for f in faults)
        if not ok:
            failed += 1
            print("self-test, %s: expected %s, got %s" % (title, expected or "no fault", faults or "no fault"))
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
