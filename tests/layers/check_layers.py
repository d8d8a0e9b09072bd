#!/usr/bin/env python3
"""Checks that every #include of the product respects the layers.

    platform → engine (src/tools → src/audio → src/kernel) → unit → interface → plug-in
    src/common beside the engine (on the platform; the engine and the unit may use it)
    src/app on top (anything but the plug-in entry)

Audio files (platform/audiofile) and the sound device (platform/audiodevice) sit on the platform
beside everything else: only the container application uses them, so no codec or sound system
reaches the plug-in or a program that only renders.

A file may include its own layer and the layers below it. The engine and the unit include no Qt
header, neither directly nor through a project header they include.

    check_layers.py <project root>     prints every violation; exit status 1 when there is one
    check_layers.py --self-test        checks the checker on a small tree with known faults
"""
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)
QT_HEADER = re.compile(r'^(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/.*)$')

# Folder → layer. Longest prefix wins.
FOLDERS = {
    'platform/': 'platform',
    'platform/audiofile/': 'audiofile',
    'platform/audiodevice/': 'audiodevice',
    'src/tools/': 'tools',
    'src/audio/': 'audio',
    'src/kernel/': 'kernel',
    'src/common/': 'common',
    'src/unit/': 'unit',
    'src/interface/': 'interface',
    'src/plugin/': 'plugin',
    'src/app/': 'app',
}
ALLOWED = {
    'platform': {'platform'},
    'audiofile': {'platform', 'audiofile'},
    'audiodevice': {'platform', 'audiodevice'},
    'tools': {'platform', 'tools'},
    'audio': {'platform', 'tools', 'audio'},
    'kernel': {'platform', 'tools', 'audio', 'kernel', 'common'},
    'common': {'platform', 'common'},
    'unit': {'platform', 'tools', 'audio', 'kernel', 'common', 'unit'},
    'interface': {'platform', 'tools', 'audio', 'kernel', 'common', 'unit', 'interface'},
    'plugin': {'platform', 'tools', 'audio', 'kernel', 'common', 'unit', 'interface', 'plugin'},
    'app': {'platform', 'audiofile', 'audiodevice', 'tools', 'audio', 'kernel', 'common', 'unit', 'interface', 'app'},
}
WITHOUT_QT = {'tools', 'audio', 'kernel', 'unit'}
SOURCE = re.compile(r'\.(h|hpp|cpp|cc)$')


def layer_of(relative):
    matches = [prefix for prefix in FOLDERS if relative.startswith(prefix)]
    return FOLDERS[max(matches, key=len)] if matches else None


def includes_of(root, relative):
    """(kind, project-relative path or raw name) for every include of a file."""
    with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as source:
        text = source.read()
    found = []
    for bracket, name in INCLUDE.findall(text):
        if bracket == '"' and layer_of(name) is None:
            local = os.path.normpath(os.path.join(os.path.dirname(relative), name))
            if os.path.isfile(os.path.join(root, local)):
                name = local
        found.append((bracket, name))
    return found


def qt_reached(root, relative, seen):
    """The first Qt header a file reaches through project headers, with the road to it."""
    if relative in seen:
        return None
    seen.add(relative)
    for bracket, name in includes_of(root, relative):
        if bracket == '<' and QT_HEADER.match(name):
            return [name]
        if layer_of(name) is not None and os.path.isfile(os.path.join(root, name)):
            road = qt_reached(root, name, seen)
            if road:
                return [name] + road
    return None


def check(root):
    faults = []
    for top in ('platform', 'src'):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not SOURCE.search(file):
                    continue
                relative = os.path.relpath(os.path.join(folder, file), root)
                layer = layer_of(relative)
                if layer is None:
                    continue
                for _, name in includes_of(root, relative):
                    target = layer_of(name)
                    if target is not None and target not in ALLOWED[layer]:
                        faults.append(f'{relative}: the {layer} layer includes {name} of the {target} layer')
                if layer in WITHOUT_QT:
                    road = qt_reached(root, relative, set())
                    if road:
                        faults.append(f'{relative}: the {layer} layer reaches Qt: ' + ' → '.join(road))
    return sorted(faults)


def self_test():
    tree = {
        'platform/foundation/Queue.h': '#include <QObject>\n',
        'src/tools/Data.h': '#include "src/audio/Filter.h"\n',           # engine order broken
        'src/audio/Filter.h': '#include "src/tools/Data.h"\n#include <vector>\n',
        'src/kernel/Kernel.cpp': '#include "src/common/Views.h"\n',        # Qt through a header
        'src/common/Views.h': '#include <QWidget>\n',
        'src/common/Log.h': '#include "src/unit/Unit.h"\n',               # support above itself
        'src/unit/Unit.cpp': '#include "Unit.h"\n#include "src/kernel/Kernel.h"\n',
        'src/unit/Unit.h': '#  include <QtCore/QString>\n',               # Qt in the unit
        'src/kernel/Kernel.h': '\n',
        'src/interface/View.cpp': '#include "src/plugin/Entry.h"\n',      # below the plug-in
        'src/app/Main.cpp': '#include "src/unit/Unit.h"\n#include <QApplication>\n',
        'platform/avfaudio/Engine.cpp': '#include "platform/audiodevice/Device.h"\n',  # engine on the device
        'platform/audiodevice/Device.h': '#include "platform/avfaudio/Output.h"\n',
        'platform/audiofile/File.cpp': '#include "platform/audiodevice/Device.h"\n',  # files beside the device
        'src/unit/Limiter.cpp': '#include "platform/audiofile/File.h"\n',            # codecs in the unit
        'src/app/engine/Player.cpp': '#include "platform/audiofile/File.h"\n#include "platform/audiodevice/Device.h"\n',
    }
    expected = [
        'platform/audiofile/File.cpp: the audiofile layer includes platform/audiodevice/Device.h of the audiodevice layer',
        'platform/avfaudio/Engine.cpp: the platform layer includes platform/audiodevice/Device.h of the audiodevice layer',
        'src/common/Log.h: the common layer includes src/unit/Unit.h of the unit layer',
        'src/interface/View.cpp: the interface layer includes src/plugin/Entry.h of the plugin layer',
        'src/kernel/Kernel.cpp: the kernel layer reaches Qt: src/common/Views.h → QWidget',
        'src/tools/Data.h: the tools layer includes src/audio/Filter.h of the audio layer',
        'src/unit/Limiter.cpp: the unit layer includes platform/audiofile/File.h of the audiofile layer',
        'src/unit/Unit.cpp: the unit layer reaches Qt: src/unit/Unit.h → QtCore/QString',
        'src/unit/Unit.h: the unit layer reaches Qt: QtCore/QString',
    ]
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as out:
                out.write(text)
        found = check(root)
    if found != expected:
        print('The layer check found:\n  ' + '\n  '.join(found) + '\nbut should have found:\n  ' + '\n  '.join(expected))
        return 1
    print(f'The layer check finds all {len(expected)} planted faults and nothing else.')
    return 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    if not faults:
        print('Every include respects the layers.')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
