#!/usr/bin/env python3
"""Checks which shared libraries a built program or library brings into its process.

A plug-in and a program that only renders map only what they use: no codec or container library,
no sound system, and for a render-only program no Qt GUI. The loader's own view (ldd) counts, so a
library pulled in through another one is found too.

    check_linked.py <file> --without <name>...   fails when the file maps a library of such a name
    check_linked.py <file> --with <name>...      fails unless the file maps each of them (shows the
                                                 check sees what it looks for)

A name matches a library whose file name starts with it followed by '.' or '-' (libjack matches
libjack.so.0, not libjackserver).
"""
import re
import subprocess
import sys


def mapped_libraries(path):
    """The file names of every shared library the loader maps for `path`."""
    result = subprocess.run(['ldd', path], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f'ldd {path} failed: {result.stderr.strip()}')
    names = []
    for line in result.stdout.splitlines():
        line = line.strip()
        if 'not found' in line:
            raise RuntimeError(f'{path}: the loader cannot find {line.split()[0]}')
        if line:
            names.append(line.split()[0].rsplit('/', 1)[-1])
    if not names:
        raise RuntimeError(f'ldd {path} listed no library: not a dynamically linked file?')
    return names


def matching(names, wanted):
    pattern = re.compile(r'^' + re.escape(wanted) + r'[.-]')
    return [name for name in names if pattern.match(name)]


def main(argv):
    if len(argv) < 4 or argv[2] not in ('--with', '--without'):
        print(__doc__)
        return 2
    path, mode, wanted = argv[1], argv[2], argv[3:]
    try:
        names = mapped_libraries(path)
    except RuntimeError as error:
        print(error)
        return 1
    faults = []
    for name in wanted:
        found = matching(names, name)
        if mode == '--without' and found:
            faults.append(f'{path} maps {", ".join(found)}')
        if mode == '--with' and not found:
            faults.append(f'{path} does not map {name}')
    for fault in faults:
        print(fault)
    if not faults:
        verb = 'maps' if mode == '--with' else 'maps none of'
        print(f'{path} ({len(names)} libraries) {verb} {", ".join(wanted)}.')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
