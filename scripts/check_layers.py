#!/usr/bin/env python3
"""Checks that every #include "..." of our own code runs the way the layers do.

A file's unit is its folder under src/ (`app`, `ui`, ...); inside src/repo it is
the sub-folder (`repo/load`, ...) and `repo` for the model types on top. Each
unit may include its own files and those of the units listed for it below;
anything else is an arrow the wrong way and fails the check. With --arrows it
also prints how many include lines run between each pair of units and the
units' file counts, the figures a change of structure is judged by. A header
marked "// Internal to repo/load: ..." is refused to every other unit.

Usage: check_layers.py [--arrows] SRC_DIR
"""
import collections
import os
import re
import sys

ALLOWED = {
    'main': {'ui', 'actions', 'app', 'repo', 'sample', 'host', 'automation', 'toolkit'},
    'ui': {'app', 'repo', 'toolkit'},
    'actions': {'app', 'repo', 'actionlib'},
    'app': {'remote', 'repo', 'sample', 'toolkit'},
    'remote': {'repo', 'runtime'},
    'sample': {'repo'},
    'host': {'automation', 'desktop', 'toolkit'},
    'automation': {'toolkit', 'actionlib'},
    'desktop': {'toolkit'},
    'toolkit': set(),
    'actionlib': set(),
    'runtime': set(),
    # The repository layer's own folders: the changes and the snapshot load
    # sit on the diffs and the history, which sit on the git access below
    # them (which runs the git program through the runtime's runner); the
    # model types use nothing.
    'repo/ops': {'repo/diff', 'repo/history', 'repo/git', 'repo'},
    'repo/load': {'repo/diff', 'repo/history', 'repo/git', 'repo'},
    'repo/diff': {'repo/git', 'repo'},
    'repo/history': {'repo/git', 'repo'},
    'repo/git': {'repo', 'runtime'},
    'repo': set(),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# A header that only its own folder may include says so on its second line.
INTERNAL = re.compile(r'^// Internal to (\S+?):', re.M)


def unit_of(path):
    """The unit of a path relative to src/, or None for a file at the top."""
    parts = path.split('/')
    if len(parts) < 2:
        return None
    if parts[0] == 'repo':
        return 'repo/' + parts[1] if len(parts) > 2 else 'repo'
    return parts[0]


def internal_to(src, header):
    with open(os.path.join(src, header), encoding='utf-8') as f:
        found = INTERNAL.search(f.read(400))
    return found.group(1) if found else None


def widen(allowed):
    # A layer that may use the repository layer may use all of its folders.
    out = {}
    for unit, uses in allowed.items():
        wide = set(uses)
        if 'repo' in uses and not unit.startswith('repo'):
            wide |= {u for u in allowed if u.startswith('repo/')}
        out[unit] = wide
    return out


def table_cycle(allowed):
    """A loop in the table itself (a -> b -> ... -> a), or None."""
    state = {}

    def visit(unit, path):
        state[unit] = 'open'
        for to in sorted(allowed.get(unit, ())):
            if state.get(to) == 'open':
                return path[path.index(to):] + [to] if to in path else [unit, to]
            if to not in state:
                found = visit(to, path + [to])
                if found:
                    return found
        state[unit] = 'done'
        return None

    for unit in sorted(allowed):
        if unit not in state:
            found = visit(unit, [unit])
            if found:
                return found
    return None


def main(argv):
    arrows_wanted = '--arrows' in argv
    args = [a for a in argv if not a.startswith('--')]
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    src = args[0]
    allowed = widen(ALLOWED)
    loop = table_cycle(allowed)
    if loop:
        print('the layer table has a loop: ' + ' -> '.join(loop), file=sys.stderr)
        return 1
    arrows = collections.Counter()
    files = collections.Counter()
    faults = []
    for root, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(root, name), src)
            unit = unit_of(rel)
            if unit is None:
                continue
            files[unit] += 1
            if unit not in allowed:
                faults.append(f'{rel}: folder "{unit}" is not in the layer table of {__file__}')
                continue
            with open(os.path.join(src, rel), encoding='utf-8') as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if not os.path.exists(os.path.join(src, target)):
                    continue  # a test's or a generated header, not one of ours here
                to = unit_of(target)
                if to is None or to == unit:
                    if to == unit:
                        arrows[(unit, to)] += 1
                    continue
                arrows[(unit, to)] += 1
                if to not in allowed[unit]:
                    faults.append(f'{rel}: includes "{target}" ({unit} -> {to} runs against the layers)')
                elif internal_to(src, target) not in (None, unit):
                    faults.append(f'{rel}: includes "{target}", which is internal to {to}')
    if arrows_wanted:
        for unit in sorted(files):
            inside = arrows[(unit, unit)]
            out = ', '.join(f'{to} {n}' for (frm, to), n in sorted(arrows.items()) if frm == unit and to != unit)
            print(f'{unit}: {files[unit]} files, {inside} arrows inside; to {out or "nothing"}')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
